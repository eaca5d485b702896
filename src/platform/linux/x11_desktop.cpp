#include "platform/linux/x11_desktop.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <xcb/res.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>

namespace holvanta {
namespace {

constexpr auto kReplyTimeout = std::chrono::milliseconds(500);
constexpr auto kRetryAfter = std::chrono::seconds(5);
// A window's creator never changes and its class is set before it is mapped; the description is
// read again after this long all the same, so a window id reused by its client heals.
constexpr auto kWindowKeptFor = std::chrono::seconds(30);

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
  bool broken = false;

  ~Conn() {
    if (c) xcb_disconnect(c);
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
  if (conn_ && conn_->broken) {
    conn_.reset();
    front_.reset();  // window ids belong to a connection to one server
  }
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
  if (conn->broken) return nullptr;
  conn_ = std::move(conn);
  return conn_.get();
}

std::optional<X11Desktop::Window> X11Desktop::active_window() {
  std::lock_guard lock(mu_);
  Conn* x = connection();
  if (!x) return std::nullopt;
  // A window manager that publishes the property answers for itself, even with "none" (0).
  auto active = x->window_property(x->root, x->active);
  std::optional<xcb_window_t> client;
  if (active) {
    if (*active != 0) client = *active;
  } else {
    auto focus = x->get<xcb_get_input_focus_reply_t>(xcb_get_input_focus(x->c));
    if (focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT) {
      client = x->client_of(focus->focus);
    }
  }
  if (!client) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  if (front_ && front_->id == *client && now - front_read_at_ < kWindowKeptFor) return front_;
  front_ = x->describe(*client);
  front_read_at_ = now;
  if (x->broken) front_.reset();
  return front_;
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
  auto check = x->window_property(x->root, x->wm_check);
  if (!check || *check == 0) return std::nullopt;
  int32_t pid = x->pid_of(*check);
  if (pid <= 0) return std::nullopt;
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

}  // namespace holvanta
