#include "shell/gtk/x11_stacking.hpp"

#include <cairo.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace holvanta {
namespace {

template <typename T>
struct Reply {
  T* p = nullptr;
  explicit Reply(T* r) : p(r) {}
  ~Reply() { std::free(p); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// A burst of configure events (a window dragged across ours) is answered once.
constexpr guint kSettleMs = 100;

}  // namespace

struct X11Stacking::Impl {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  int saver_notify = -1;  // the screen saver's notify event, when the server has the extension
  int screen_width = 0, screen_height = 0;
  std::function<void()> changed;
  guint fd_source = 0;
  guint settle_source = 0;

  ~Impl() {
    if (fd_source) g_source_remove(fd_source);
    if (settle_source) g_source_remove(settle_source);
    if (conn) xcb_disconnect(conn);
  }

  // Takes the events read so far; `from_socket` reads what waits on the connection as well.
  void take_events(bool from_socket) {
    bool relevant = false;
    while (xcb_generic_event_t* ev = from_socket ? xcb_poll_for_event(conn) : xcb_poll_for_queued_event(conn)) {
      // The screen saver going off leaves whatever was mapped over a cover meanwhile in front.
      if ((ev->response_type & 0x7f) == saver_notify) relevant = true;
      switch (ev->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_CIRCULATE_NOTIFY: relevant = true; break;
        default: break;
      }
      std::free(ev);
    }
    if (relevant) settle();
  }

  static gboolean readable(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->take_events(true);
    if (xcb_connection_has_error(self->conn)) {
      // The server went away: stop listening; `covered` answers false from now on.
      self->fd_source = 0;
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }

  void settle() {
    if (settle_source) return;
    settle_source = g_timeout_add(kSettleMs, settled, this);
  }

  static gboolean settled(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->settle_source = 0;
    if (self->changed) self->changed();
    return G_SOURCE_REMOVE;
  }

  // The ancestor of `window` that is a child of the root: the window manager's frame around it,
  // or the window itself where there is none.
  std::optional<xcb_window_t> top_level(xcb_window_t window) {
    for (int depth = 0; depth < 16; ++depth) {
      Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr));
      if (!tree) return std::nullopt;
      if (tree->parent == root || tree->parent == XCB_WINDOW_NONE) return window;
      window = tree->parent;
    }
    return std::nullopt;
  }

  bool covered(xcb_window_t window) {
    if (!conn || xcb_connection_has_error(conn)) return false;
    const bool hidden = covered_now(window);
    // Waiting for the replies may have read events the socket no longer signals.
    take_events(false);
    return hidden;
  }

  std::vector<uint32_t> keep_above_others(xcb_window_t window, const std::vector<xcb_window_t>& own,
                                          const std::function<bool(xcb_window_t)>& toolkit_window) {
    if (!conn || xcb_connection_has_error(conn)) return {};
    auto above = keep_above_now(window, own, toolkit_window);
    take_events(false);
    return above;
  }

  bool screen_saver_on() {
    Reply<xcb_screensaver_query_info_reply_t> info(
        xcb_screensaver_query_info_reply(conn, xcb_screensaver_query_info(conn, root), nullptr));
    return info && info->state == XCB_SCREENSAVER_STATE_ON;
  }

  // The windows stacked above `window`'s frame, bottom to top, with their attributes and geometry
  // asked for in one round; every reply must be taken, so none is left queued on the connection.
  struct Overhead {
    xcb_window_t id;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
  };
  struct StackAbove {
    xcb_window_t top;
    cairo_rectangle_int_t own;
    std::vector<Overhead> windows;
  };
  std::optional<StackAbove> above_of(xcb_window_t window, const std::function<bool(xcb_window_t)>& skip) {
    auto top = top_level(window);
    if (!top) return std::nullopt;
    auto tree_cookie = xcb_query_tree(conn, root);
    auto where_cookie = xcb_translate_coordinates(conn, window, root, 0, 0);
    auto size_cookie = xcb_get_geometry(conn, window);
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, tree_cookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> where(xcb_translate_coordinates_reply(conn, where_cookie, nullptr));
    Reply<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(conn, size_cookie, nullptr));
    if (!tree || !where || !size) return std::nullopt;

    // Children come bottom to top: the ones after our frame are above it.
    const xcb_window_t* children = xcb_query_tree_children(tree.p);
    const int count = xcb_query_tree_children_length(tree.p);
    int ours = -1;
    for (int i = 0; i < count; ++i)
      if (children[i] == *top) ours = i;
    if (ours < 0) return std::nullopt;

    StackAbove above{*top, {where->dst_x, where->dst_y, size->width, size->height}, {}};
    above.windows.reserve(static_cast<size_t>(count - ours - 1));
    for (int i = ours + 1; i < count; ++i) {
      const xcb_window_t id = children[i];
      if (skip && skip(id)) continue;
      above.windows.push_back({id, xcb_get_window_attributes(conn, id), xcb_get_geometry(conn, id)});
    }
    return above;
  }

  std::vector<uint32_t> keep_above_now(xcb_window_t window, const std::vector<xcb_window_t>& own,
                                       const std::function<bool(xcb_window_t)>& toolkit_window) {
    std::vector<uint32_t> managed;
    std::vector<xcb_window_t> own_tops;
    for (xcb_window_t id : own)
      if (auto t = top_level(id)) own_tops.push_back(*t);
    auto above = above_of(window, [&](xcb_window_t id) {
      return std::find(own_tops.begin(), own_tops.end(), id) != own_tops.end() || toolkit_window(id);
    });
    if (!above) return managed;
    std::optional<bool> saver_on;
    bool restacked = false;
    for (const Overhead& a : above->windows) {
      Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(conn, a.attributes, nullptr));
      Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(conn, a.geometry, nullptr));
      if (!attributes || !geometry) continue;
      if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
        continue;
      const int border = 2 * geometry->border_width;
      cairo_rectangle_int_t r{geometry->x, geometry->y, geometry->width + border, geometry->height + border};
      cairo_region_t* overlap = cairo_region_create_rectangle(&above->own);
      cairo_region_intersect_rectangle(overlap, &r);
      const bool over = !cairo_region_is_empty(overlap);
      cairo_region_destroy(overlap);
      if (!over) continue;
      if (!attributes->override_redirect) {
        managed.push_back(a.id);
        continue;
      }
      if (!saver_on) saver_on = screen_saver_on();
      if (*saver_on) continue;
      const uint32_t values[] = {above->top, XCB_STACK_MODE_BELOW};
      xcb_configure_window(conn, a.id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
      restacked = true;
    }
    if (restacked) xcb_flush(conn);
    return managed;
  }

  bool covered_now(xcb_window_t window) {
    auto above = above_of(window, nullptr);
    if (!above) return false;
    cairo_rectangle_int_t screen{0, 0, screen_width, screen_height};
    cairo_region_t* left = cairo_region_create_rectangle(&above->own);
    cairo_region_intersect_rectangle(left, &screen);
    for (const Overhead& a : above->windows) {
      Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(conn, a.attributes, nullptr));
      Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(conn, a.geometry, nullptr));
      if (!attributes || !geometry) continue;  // gone meanwhile
      if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
        continue;
      if (geometry->depth == 32) continue;
      const int border = 2 * geometry->border_width;
      cairo_rectangle_int_t r{geometry->x, geometry->y, geometry->width + border, geometry->height + border};
      cairo_region_subtract_rectangle(left, &r);
    }
    const bool hidden = cairo_region_is_empty(left);
    cairo_region_destroy(left);
    return hidden;
  }
};

std::vector<uint32_t> X11Stacking::keep_above_others(GdkWindow* window, const std::vector<GdkWindow*>& own) {
  if (!window || !GDK_IS_X11_WINDOW(window)) return {};
  std::vector<xcb_window_t> own_ids;
  for (GdkWindow* w : own)
    if (w && GDK_IS_X11_WINDOW(w)) own_ids.push_back(static_cast<xcb_window_t>(gdk_x11_window_get_xid(w)));
  GdkDisplay* display = gdk_window_get_display(window);
  // Popups and menus of this program lie on the root window unmanaged, as known to the toolkit.
  auto toolkit_window = [display](xcb_window_t id) {
    return gdk_x11_window_lookup_for_display(display, id) != nullptr;
  };
  return impl_->keep_above_others(static_cast<xcb_window_t>(gdk_x11_window_get_xid(window)), own_ids, toolkit_window);
}

std::unique_ptr<X11Stacking> X11Stacking::follow(std::function<void()> changed) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  auto impl = std::make_unique<Impl>();
  int screen_number = 0;
  impl->conn = xcb_connect(gdk_display_get_name(display), &screen_number);
  if (!impl->conn || xcb_connection_has_error(impl->conn)) return nullptr;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(impl->conn));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return nullptr;
  impl->root = it.data->root;
  impl->screen_width = it.data->width_in_pixels;
  impl->screen_height = it.data->height_in_pixels;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(impl->conn, impl->root, XCB_CW_EVENT_MASK, &mask);
  const xcb_query_extension_reply_t* saver = xcb_get_extension_data(impl->conn, &xcb_screensaver_id);
  if (saver && saver->present) {
    impl->saver_notify = saver->first_event + XCB_SCREENSAVER_NOTIFY;
    xcb_screensaver_select_input(impl->conn, impl->root, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
  }
  xcb_flush(impl->conn);
  impl->changed = std::move(changed);
  impl->fd_source = g_unix_fd_add(xcb_get_file_descriptor(impl->conn), G_IO_IN, Impl::readable, impl.get());
  return std::unique_ptr<X11Stacking>(new X11Stacking(std::move(impl)));
}

X11Stacking::X11Stacking(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11Stacking::~X11Stacking() = default;

bool X11Stacking::covered(GdkWindow* window) {
  if (!window || !GDK_IS_X11_WINDOW(window)) return false;
  return impl_->covered(static_cast<xcb_window_t>(gdk_x11_window_get_xid(window)));
}

void X11Stacking::recheck_soon() { impl_->settle(); }

}  // namespace holvanta
