#include "platform/linux/x11_desktop.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <xcb/res.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace holvanta {
namespace {

constexpr auto kReplyTimeout = std::chrono::milliseconds(500);
constexpr auto kRetryAfter = std::chrono::seconds(5);

template <typename T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

}  // namespace

struct X11Desktop::Conn {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  bool has_res = false;
  bool has_screensaver = false;
  xcb_atom_t active = 0, client_list = 0, wm_check = 0, wm_state = 0;
  xcb_atom_t wm_selection = 0;  // WM_S<screen>, the manager selection the window manager holds
  bool broken = false;

  // What is followed of the front. A "changed" flag is raised by an event and lowered just before
  // the read it asks for, so a change made while that read is under way is seen on the next call.
  bool publishes_active = false;  // the last read found _NET_ACTIVE_WINDOW on the root
  bool active_changed = true;
  std::optional<xcb_window_t> front_client;  // as last read; none when nothing is in front
  std::chrono::steady_clock::time_point front_client_read_at{};
  std::optional<Window> front;  // the description of `watched`
  bool front_changed = true;
  std::chrono::steady_clock::time_point front_read_at{};
  xcb_window_t watched = 0;                      // the window whose class and end we listen to
  std::optional<unsigned int> released_request;  // the request that stopped listening to the previous one

  ~Conn() {
    if (c) xcb_disconnect(c);
  }

  // Takes the events that arrived since the last look, without waiting for any.
  void take_events() {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
      switch (ev->response_type & 0x7f) {
        case 0:
          // A window let go of may already be gone. Any other refusal (the new front window went
          // before it could be listened to, so nothing of it will be announced) leaves nothing of
          // the front to trust.
          if (ev->full_sequence != released_request) {
            active_changed = true;
            front_changed = true;
            watched = 0;
          }
          break;
        case XCB_PROPERTY_NOTIFY: {
          const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
          if (e->window == root && e->atom == active) active_changed = true;
          if (e->window == watched && e->atom == XCB_ATOM_WM_CLASS) front_changed = true;
          break;
        }
        case XCB_DESTROY_NOTIFY:
          // Its id may come back as another window, even another client's.
          if (reinterpret_cast<const xcb_destroy_notify_event_t*>(ev)->window == watched) {
            front_changed = true;
            watched = 0;
          }
          break;
        default: break;
      }
      std::free(ev);
    }
    if (xcb_connection_has_error(c)) broken = true;
  }

  // Listens to `w`'s class and end instead of the previous window's; asked before `w` is read, so
  // that a change after the read is announced.
  void follow(xcb_window_t w) {
    if (w == watched) return;
    if (watched) {
      const uint32_t none = 0;
      released_request = xcb_change_window_attributes(c, watched, XCB_CW_EVENT_MASK, &none).sequence;
    }
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
    watched = w;
  }

  // Waits for the reply to `sequence` until the deadline; null on an error reply, a timeout or a
  // lost connection (the last two mark the connection broken).
  void* await(unsigned int sequence) {
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
    for (;;) {
      void* reply = nullptr;
      xcb_generic_error_t* error = nullptr;
      if (xcb_poll_for_reply(c, sequence, &reply, &error)) {
        std::free(error);
        return reply;
      }
      if (xcb_connection_has_error(c)) {
        broken = true;
        return nullptr;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        xcb_discard_reply(c, sequence);
        broken = true;
        return nullptr;
      }
      pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&pfd, 1, static_cast<int>(left.count()));
    }
  }

  template <typename R, typename Cookie>
  Reply<R> get(Cookie cookie) {
    return Reply<R>(static_cast<R*>(await(cookie.sequence)));
  }

  xcb_atom_t atom(const char* name) {
    auto r = get<xcb_intern_atom_reply_t>(xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name));
    return r ? r->atom : 0;
  }

  std::optional<uint32_t> window_property(xcb_window_t w, xcb_atom_t prop) {
    if (!prop) return std::nullopt;
    auto r = get<xcb_get_property_reply_t>(xcb_get_property(c, 0, w, prop, XCB_ATOM_WINDOW, 0, 1));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return std::nullopt;
    return *static_cast<uint32_t*>(xcb_get_property_value(r.get()));
  }

  bool has_property(xcb_window_t w, xcb_atom_t prop) {
    auto r = get<xcb_get_property_reply_t>(xcb_get_property(c, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    return r && r->type != XCB_NONE;
  }

  // The client that made `w`: the base of its resource ids, as the X-Resource extension tells it.
  std::optional<uint32_t> client_of_resource(xcb_window_t w) {
    if (!has_res) return std::nullopt;
    xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_CLIENT_XID};
    auto r = get<xcb_res_query_client_ids_reply_t>(xcb_res_query_client_ids(c, 1, &spec));
    if (!r) return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem; xcb_res_client_id_value_next(&it)) {
      // The answer carries no value: the client id is the one the query named.
      if (it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_CLIENT_XID) return it.data->spec.client;
    }
    return std::nullopt;
  }

  int32_t pid_of(xcb_window_t w) {
    if (!has_res) return 0;
    xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto r = get<xcb_res_query_client_ids_reply_t>(xcb_res_query_client_ids(c, 1, &spec));
    if (!r) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem; xcb_res_client_id_value_next(&it)) {
      if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
          xcb_res_client_id_value_value_length(it.data) >= 1) {
        return static_cast<int32_t>(*xcb_res_client_id_value_value(it.data));
      }
    }
    return 0;
  }

  Window describe(xcb_window_t w) {
    Window out;
    out.id = w;
    auto cls = get<xcb_get_property_reply_t>(xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256));
    if (cls && cls->format == 8) {
      const char* data = static_cast<const char*>(xcb_get_property_value(cls.get()));
      std::string both(data, static_cast<size_t>(xcb_get_property_value_length(cls.get())));
      auto nul = both.find('\0');
      out.wm_instance = both.substr(0, nul);
      if (nul != std::string::npos) {
        std::string rest = both.substr(nul + 1);
        out.wm_class = rest.substr(0, rest.find('\0'));
      }
    }
    out.pid = pid_of(w);
    return out;
  }

  std::vector<xcb_window_t> children(xcb_window_t w, xcb_window_t* parent) {
    auto r = get<xcb_query_tree_reply_t>(xcb_query_tree(c, w));
    if (!r) return {};
    if (parent) *parent = r->parent;
    auto* kids = xcb_query_tree_children(r.get());
    return {kids, kids + xcb_query_tree_children_length(r.get())};
  }

  // The client window that holds `w` (the focus may sit on a child of it, or on a frame around it).
  std::optional<xcb_window_t> client_of(xcb_window_t w) {
    for (int depth = 0; depth < 32 && w && w != root; ++depth) {
      if (has_property(w, XCB_ATOM_WM_CLASS) || (wm_state && has_property(w, wm_state))) return w;
      xcb_window_t parent = 0;
      children(w, &parent);
      if (parent == root || parent == 0) {
        for (xcb_window_t kid : children(w, nullptr)) {
          if (has_property(kid, XCB_ATOM_WM_CLASS)) return kid;
        }
        return std::nullopt;
      }
      w = parent;
    }
    return std::nullopt;
  }
};

X11Desktop::X11Desktop() = default;
X11Desktop::~X11Desktop() = default;

X11Desktop::Conn* X11Desktop::connection() {
  // Events are taken on every use, so that they never pile up behind replies.
  if (conn_ && !conn_->broken) conn_->take_events();
  if (conn_ && conn_->broken) conn_.reset();  // with what it followed: window ids belong to one server
  if (conn_) return conn_.get();
  const auto now = std::chrono::steady_clock::now();
  if (now < next_attempt_) return nullptr;
  next_attempt_ = now + kRetryAfter;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  int screen_number = 0;
  auto conn = std::make_unique<Conn>();
  conn->c = xcb_connect(display, &screen_number);
  if (!conn->c || xcb_connection_has_error(conn->c)) return nullptr;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(conn->c));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return nullptr;
  conn->root = it.data->root;
  const uint32_t root_events = XCB_EVENT_MASK_PROPERTY_CHANGE;  // before the first read of the active window
  xcb_change_window_attributes(conn->c, conn->root, XCB_CW_EVENT_MASK, &root_events);
  if (auto* ext = xcb_get_extension_data(conn->c, &xcb_res_id); ext && ext->present) {
    auto v = conn->get<xcb_res_query_version_reply_t>(xcb_res_query_version(conn->c, 1, 2));
    conn->has_res = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
  }
  if (auto* ext = xcb_get_extension_data(conn->c, &xcb_screensaver_id); ext && ext->present) {
    conn->has_screensaver = true;
  }
  conn->active = conn->atom("_NET_ACTIVE_WINDOW");
  conn->client_list = conn->atom("_NET_CLIENT_LIST");
  conn->wm_check = conn->atom("_NET_SUPPORTING_WM_CHECK");
  conn->wm_state = conn->atom("WM_STATE");
  conn->wm_selection = conn->atom(("WM_S" + std::to_string(screen_number)).c_str());
  if (conn->broken) return nullptr;
  conn_ = std::move(conn);
  return conn_.get();
}

std::optional<X11Desktop::Window> X11Desktop::active_window() {
  std::lock_guard lock(mu_);
  Conn* x = connection();
  if (!x) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  if (!x->publishes_active || x->active_changed || now - x->front_client_read_at >= kRecheckAfter) {
    x->active_changed = false;
    x->front_client_read_at = now;
    x->front_client.reset();
    // A window manager that publishes the property answers for itself, even with "none" (0).
    auto active = x->window_property(x->root, x->active);
    x->publishes_active = active.has_value();
    if (active) {
      if (*active != 0) x->front_client = *active;
    } else {
      auto focus = x->get<xcb_get_input_focus_reply_t>(xcb_get_input_focus(x->c));
      if (focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT) {
        x->front_client = x->client_of(focus->focus);
      }
    }
  }
  if (x->broken || !x->front_client) return std::nullopt;
  const xcb_window_t client = *x->front_client;
  if (x->front && x->front->id == client && !x->front_changed && now - x->front_read_at < kRecheckAfter) {
    return x->front;
  }
  // Listening on the root would replace what we listen to there: a root in front is read every time.
  const bool followed = client != x->root;
  if (followed) x->follow(client);
  x->front_changed = !followed;
  x->front = x->describe(client);
  x->front_read_at = now;
  if (x->broken) return std::nullopt;
  return x->front;
}

std::optional<std::vector<X11Desktop::Window>> X11Desktop::client_windows() {
  std::lock_guard lock(mu_);
  Conn* x = connection();
  if (!x) return std::nullopt;
  std::vector<xcb_window_t> ids;
  auto list =
      x->get<xcb_get_property_reply_t>(xcb_get_property(x->c, 0, x->root, x->client_list, XCB_ATOM_WINDOW, 0, 4096));
  if (x->client_list && list && list->format == 32 && list->type != XCB_NONE) {
    auto* w = static_cast<xcb_window_t*>(xcb_get_property_value(list.get()));
    ids.assign(w, w + xcb_get_property_value_length(list.get()) / 4);
  } else {
    for (xcb_window_t top : x->children(x->root, nullptr)) {
      auto attrs = x->get<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes(x->c, top));
      if (!attrs || attrs->override_redirect || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      if (x->has_property(top, XCB_ATOM_WM_CLASS)) ids.push_back(top);
    }
  }
  std::vector<Window> out;
  for (xcb_window_t w : ids) out.push_back(x->describe(w));
  if (x->broken) return std::nullopt;
  return out;
}

std::optional<int32_t> X11Desktop::window_manager_pid() {
  std::lock_guard lock(mu_);
  Conn* x = connection();
  if (!x) return std::nullopt;
  // Any client may write the root's properties; the manager selection is taken from a running
  // window manager only by replacing it.
  if (!x->wm_selection) return std::nullopt;
  auto owner = x->get<xcb_get_selection_owner_reply_t>(xcb_get_selection_owner(x->c, x->wm_selection));
  if (!owner || owner->owner == XCB_NONE) return std::nullopt;
  const auto manager = x->client_of_resource(owner->owner);
  if (!manager) return std::nullopt;
  // A check window of another client is a forged claim: with two claimants, neither is vouched for.
  if (auto check = x->window_property(x->root, x->wm_check); check && *check != 0) {
    if (x->client_of_resource(*check) != manager) return std::nullopt;
  }
  const int32_t pid = x->pid_of(owner->owner);
  if (pid <= 0 || x->broken) return std::nullopt;
  return pid;
}

std::optional<int32_t> X11Desktop::server_pid() {
  std::lock_guard lock(mu_);
  Conn* x = connection();
  if (!x) return std::nullopt;
  ucred peer{};
  socklen_t len = sizeof peer;
  if (::getsockopt(xcb_get_file_descriptor(x->c), SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.pid <= 0) {
    return std::nullopt;
  }
  return static_cast<int32_t>(peer.pid);
}

std::optional<double> X11Desktop::idle_seconds() {
  std::lock_guard lock(mu_);
  Conn* x = connection();
  if (!x || !x->has_screensaver) return std::nullopt;
  auto info = x->get<xcb_screensaver_query_info_reply_t>(xcb_screensaver_query_info(x->c, x->root));
  if (!info) return std::nullopt;
  return static_cast<double>(info->ms_since_user_input) / 1000.0;
}

std::optional<bool> X11Desktop::screen_saver_active() {
  std::lock_guard lock(mu_);
  Conn* x = connection();
  if (!x || !x->has_screensaver) return std::nullopt;
  auto info = x->get<xcb_screensaver_query_info_reply_t>(xcb_screensaver_query_info(x->c, x->root));
  if (!info) return std::nullopt;
  return info->state == XCB_SCREENSAVER_STATE_ON;
}

}  // namespace holvanta
