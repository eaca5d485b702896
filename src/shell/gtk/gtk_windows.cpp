// GtkShell: windows by label, their flags and events, monitors.
#include <fmt/core.h>

#include <algorithm>
#include <utility>

#include "shell/gtk/gtk_shell_impl.hpp"
#include "shell/gtk/x11_time.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

// Defined in gtk_webview.cpp.
WebKitWebView* create_web_view(GtkShell* shell, GtkShellWindow* w, WebKitWebContext* context);
std::string page_uri(const std::string& url);

namespace {
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  return w->shell->window_delete_requested(w) ? FALSE : TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  w->shell->window_destroyed(w);
}

// The toolkit's inspector keys (Control+Shift+I or D) work whenever the user's own settings turn
// them on, and the inspector reaches the web view's settings: the key signal stops here.
gboolean refuse_inspector(GtkWindow* win, gboolean, gpointer) {
  g_signal_stop_emission_by_name(win, "enable-debugging");
  return TRUE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* ev, gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  w->shell->window_configured(w, ev->x, ev->y, ev->width, ev->height);
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  w->shell->window_focus_changed(w, true);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  w->shell->window_focus_changed(w, false);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* ev, gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  w->shell->window_state_changed(w, ev->new_window_state, ev->changed_mask);
  return FALSE;
}

gboolean on_visibility(GtkWidget*, GdkEventVisibility* ev, gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  w->obscured = ev->state == GDK_VISIBILITY_FULLY_OBSCURED;
  w->shell->window_visibility_changed(w);
  return FALSE;
}

gboolean on_map_changed(GtkWidget*, GdkEvent* ev, gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  w->shell->window_mapped(w, ev->type == GDK_MAP);
  return FALSE;
}

// GTK would destroy the widget, and the page with it, when another client destroys its X window.
gboolean on_destroy_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  return w->shell->window_destroyed_outside(w) ? TRUE : FALSE;
}

void on_realize(GtkWidget*, gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  w->shell->window_realized(w);
}

gboolean remake_cb(gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  w->remake_source = 0;
  w->shell->remake_window(w);
  return G_SOURCE_REMOVE;
}

gboolean restore_cb(gpointer data) {
  auto* w = static_cast<GtkShellWindow*>(data);
  w->restore_source = 0;
  w->shell->restore_cover(w);
  return G_SOURCE_REMOVE;
}

// At most one line a minute of a cover put back, however often something takes it away.
constexpr std::chrono::minutes kRestoreLogEvery{1};

MonitorInfo monitor_info(GdkMonitor* m, int index) {
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  int scale = gdk_monitor_get_scale_factor(m);
  MonitorInfo info;
  const char* model = gdk_monitor_get_model(m);
  info.name = model && *model ? model : fmt::format("monitor-{}", index);
  info.x = g.x * scale;
  info.y = g.y * scale;
  info.width = static_cast<uint32_t>(g.width * scale);
  info.height = static_cast<uint32_t>(g.height * scale);
  info.scale_factor = scale;
  return info;
}

}  // namespace

Result<GtkShellWindow*> GtkShell::find(const std::string& label) const {
  HV_CHECK(require_main_thread());
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail(fmt::format("window `{}` not found", label));
  return it->second.get();
}

Status GtkShell::create_window(const WindowSpec& spec) {
  HV_CHECK(require_main_thread());
  if (!web_context_) return fail("the shell is not running");
  if (windows_.contains(spec.label)) return fail(fmt::format("a window with label `{}` already exists", spec.label));

  auto owned = std::make_unique<GtkShellWindow>();
  GtkShellWindow* w = owned.get();
  w->shell = this;
  w->label = spec.label;
  w->spec = spec;
  w->skip_taskbar = spec.skip_taskbar;
  w->ignore_cursor = spec.ignore_cursor_events;

  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* win = w->window;
  gtk_window_set_title(win, spec.title.c_str());
  gtk_window_set_role(win, spec.label.c_str());
  if (icon_) gtk_window_set_icon(win, icon_);
  gtk_window_set_decorated(win, spec.decorations);
  gtk_window_set_deletable(win, spec.closable);
  gtk_window_set_keep_above(win, spec.always_on_top);
  gtk_window_set_accept_focus(win, spec.focus);
  gtk_window_set_focus_on_map(win, spec.focus);

  w->view = create_web_view(this, w, web_context_);
  if (spec.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(win));
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(win), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(win), TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->view));

  const int width = static_cast<int>(spec.width), height = static_cast<int>(spec.height);
  gtk_window_set_default_size(win, width, height);
  if (spec.min_width || spec.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(spec.min_width.value_or(1));
    geometry.min_height = static_cast<int>(spec.min_height.value_or(1));
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (!spec.resizable) {
    // A fixed-size window takes its child's request as its size.
    gtk_widget_set_size_request(GTK_WIDGET(w->view), width, height);
    gtk_window_set_resizable(win, FALSE);
  }
  if (spec.x && spec.y)
    gtk_window_move(win, static_cast<int>(*spec.x), static_cast<int>(*spec.y));
  else
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (spec.fullscreen) gtk_window_fullscreen(win);
  if (spec.all_workspaces) gtk_window_stick(win);

  g_signal_connect(win, "enable-debugging", G_CALLBACK(refuse_inspector), nullptr);
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), w);
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), w);
  g_signal_connect(win, "destroy-event", G_CALLBACK(on_destroy_event), w);
  g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), w);
  g_signal_connect(win, "focus-in-event", G_CALLBACK(on_focus_in), w);
  g_signal_connect(win, "focus-out-event", G_CALLBACK(on_focus_out), w);
  g_signal_connect_after(win, "realize", G_CALLBACK(on_realize), w);
  gtk_widget_add_events(GTK_WIDGET(win), GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);
  g_signal_connect(win, "window-state-event", G_CALLBACK(on_window_state), w);
  g_signal_connect(win, "visibility-notify-event", G_CALLBACK(on_visibility), w);
  g_signal_connect_after(win, "map-event", G_CALLBACK(on_map_changed), w);
  g_signal_connect_after(win, "unmap-event", G_CALLBACK(on_map_changed), w);

  windows_.emplace(spec.label, std::move(owned));
  if (!stacking_) stacking_ = X11Stacking::follow([this] { stacking_changed(); });
  apply_skip_taskbar(w);
  webkit_web_view_load_uri(w->view, page_uri(spec.url).c_str());
  if (spec.visible) present(w);
  return {};
}

void GtkShell::window_realized(GtkShellWindow* w) {
  apply_window_functions(w);
  apply_input_shape(w);
}

void GtkShell::apply_window_functions(GtkShellWindow* w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
  if (!gdk) return;
  int functions = GDK_FUNC_MOVE;
  // Full screen, the window manager offers no resizing anyway, and some refuse full screen to a
  // window they may not resize.
  if (w->spec.resizable || w->spec.fullscreen) functions |= GDK_FUNC_RESIZE;
  if (w->spec.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (w->spec.maximizable && w->spec.resizable) functions |= GDK_FUNC_MAXIMIZE;
  if (w->spec.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

void GtkShell::apply_skip_taskbar(GtkShellWindow* w) {
  bool skip = w->skip_taskbar || (w->label == "main" && policy_ == ActivationPolicy::Accessory);
  gtk_window_set_skip_taskbar_hint(w->window, skip);
  gtk_window_set_skip_pager_hint(w->window, skip);
}

void GtkShell::apply_input_shape(GtkShellWindow* w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
  if (!gdk) return;
  if (w->ignore_cursor) {
    cairo_region_t* empty = cairo_region_create();
    gdk_window_input_shape_combine_region(gdk, empty, 0, 0);
    cairo_region_destroy(empty);
  } else {
    gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
  }
}

void GtkShell::present(GtkShellWindow* w) {
  if (x_window_gone(w)) return;  // made again soon, and presented then when shown
  if (!w->spec.focus) {
    gtk_widget_show(GTK_WIDGET(w->window));
    return;
  }
  gtk_widget_show(GTK_WIDGET(w->window));
  // Window managers refuse focus requests that carry no time as focus stealing.
  gtk_window_present_with_time(w->window, window_server_time(gtk_widget_get_window(GTK_WIDGET(w->window))));
}

bool GtkShell::window_delete_requested(GtkShellWindow* w) {
  if (shutting_down_ || !window_event_handler_) return true;
  bool prevent = false;
  WindowEvent ev{w->label, WindowEventKind::CloseRequested, &prevent};
  window_event_handler_(ev);
  return !prevent;
}

bool GtkShell::window_destroyed_outside(GtkShellWindow* w) {
  if (shutting_down_) return false;
  log::warn(log_target::kShell, "[Shell] window `{}` was destroyed by another program: making it again", w->label);
  w->on_screen = false;
  // Made again, it is shown whole: nothing may touch the X window that is gone meanwhile.
  if (w->restore_source) g_source_remove(w->restore_source);
  w->restore_source = 0;
  if (!w->remake_source) w->remake_source = g_idle_add(remake_cb, w);
  return true;
}

bool GtkShell::x_window_gone(const GtkShellWindow* w) const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
  return gdk && gdk_window_is_destroyed(gdk);
}

// The widget outlives its X window: unrealized, it is realized anew on a fresh one, page and all.
void GtkShell::remake_window(GtkShellWindow* w) {
  if (shutting_down_) return;
  GtkWidget* widget = GTK_WIDGET(w->window);
  const bool shown = gtk_widget_get_visible(widget);
  gtk_widget_hide(widget);
  gtk_widget_unrealize(widget);
  w->iconified = w->obscured = w->under_others = w->focused = false;
  w->managed_above.clear();
  if (w->spec.fullscreen) gtk_window_fullscreen(w->window);
  gtk_window_set_keep_above(w->window, w->spec.always_on_top);
  if (shown) present(w);
}

void GtkShell::window_mapped(GtkShellWindow* w, bool mapped) {
  w->on_screen = mapped && !w->iconified;
  window_visibility_changed(w);
  stacking_may_have_changed();
  if (w->on_screen) run_up_waiters(w);
  // Unmapped while meant to be shown: something else took it away (a window the window manager
  // minimises stays mapped as far as it says, and is caught by its state).
  if (!mapped) restore_cover_soon(w, "was taken off the screen");
}

void GtkShell::window_state_changed(GtkShellWindow* w, GdkWindowState now, GdkWindowState changed) {
  w->iconified = (now & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (w->iconified) {
    w->on_screen = false;
  } else if ((changed & GDK_WINDOW_STATE_ICONIFIED) && gtk_widget_get_mapped(GTK_WIDGET(w->window))) {
    w->on_screen = true;
  }
  window_visibility_changed(w);
  if (w->on_screen) run_up_waiters(w);
  const int kept = GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ABOVE;
  const bool lost = (changed & kept & ~now) != 0;
  if (w->iconified || lost)
    restore_cover_soon(w, w->iconified ? "was minimised" : "lost its full screen or its place above");
}

bool GtkShell::is_cover(const GtkShellWindow* w) const {
  return w->spec.fullscreen && w->spec.always_on_top && gtk_widget_get_visible(GTK_WIDGET(w->window));
}

void GtkShell::restore_cover_soon(GtkShellWindow* w, const char* why) {
  if (shutting_down_ || !is_cover(w) || w->restore_source || w->remake_source) return;
  const auto now = std::chrono::steady_clock::now();
  if (!w->restore_logged || now - *w->restore_logged >= kRestoreLogEvery) {
    w->restore_logged = now;
    log::warn(log_target::kShell, "[Shell] window `{}` {}: putting it back", w->label, why);
  }
  w->restore_source = g_idle_add(restore_cb, w);
}

void GtkShell::restore_cover(GtkShellWindow* w) {
  if (shutting_down_ || !is_cover(w) || x_window_gone(w)) return;
  GtkWidget* widget = GTK_WIDGET(w->window);
  if (w->iconified) {
    gtk_window_deiconify(w->window);
  } else if (!w->on_screen && gtk_widget_get_realized(widget)) {
    // Unmapped by another client: the toolkit still counts it as shown, so it is shown anew.
    gtk_widget_hide(widget);
  }
  gtk_window_fullscreen(w->window);
  gtk_window_set_keep_above(w->window, TRUE);
  present(w);
}

void GtkShell::run_up_waiters(GtkShellWindow* w) {
  auto it = up_waiters_.find(w->label);
  if (it == up_waiters_.end()) return;
  auto waiting = std::move(it->second);
  up_waiters_.erase(it);
  for (auto& fn : waiting) {
    try {
      fn();
    } catch (const std::exception& e) {
      log::error(log_target::kShell, "[Shell] work for window `{}` failed: {}", w->label, e.what());
    }
  }
}

void GtkShell::when_window_up(const std::string& label, std::function<void()> fn) {
  if (!on_main_thread()) {
    post([self = shared_from_this(), label, fn = std::move(fn)]() mutable {
      self->when_window_up(label, std::move(fn));
    });
    return;
  }
  if (shutting_down_) return;
  if (auto it = windows_.find(label); it != windows_.end() && it->second->on_screen) {
    fn();
    return;
  }
  up_waiters_[label].push_back(std::move(fn));
}

void GtkShell::window_destroyed(GtkShellWindow* w) {
  for (guint* source : {&w->reload_source, &w->remake_source, &w->restore_source}) {
    if (*source) g_source_remove(*source);
    *source = 0;
  }
  std::string label = w->label;
  g_signal_handlers_disconnect_by_data(w->window, w);
  if (w->view) g_signal_handlers_disconnect_by_data(w->view, w);
  if (w->content) {
    g_signal_handlers_disconnect_by_data(w->content, w);
    g_object_unref(w->content);
    w->content = nullptr;
  }
  auto it = windows_.find(label);
  if (it != windows_.end() && it->second.get() == w) windows_.erase(it);  // frees w
  if (!shutting_down_ && window_event_handler_) {
    WindowEvent ev{label, WindowEventKind::Destroyed};
    window_event_handler_(ev);
  }
}

void GtkShell::window_configured(GtkShellWindow* w, int x, int y, int width, int height) {
  bool moved = x != w->x || y != w->y;
  bool resized = width != w->width || height != w->height;
  w->x = x, w->y = y, w->width = width, w->height = height;
  if (shutting_down_ || !window_event_handler_) return;
  if (moved) {
    WindowEvent ev{w->label, WindowEventKind::Moved};
    window_event_handler_(ev);
  }
  if (resized) {
    WindowEvent ev{w->label, WindowEventKind::Resized};
    window_event_handler_(ev);
  }
}

void GtkShell::window_focus_changed(GtkShellWindow* w, bool focused) {
  w->focused = focused;
  window_visibility_changed(w);
  if (shutting_down_ || !window_event_handler_) return;
  WindowEvent ev{w->label, focused ? WindowEventKind::Focused : WindowEventKind::Unfocused};
  window_event_handler_(ev);
}

void GtkShell::window_visibility_changed(GtkShellWindow* w, bool again) {
  if (shutting_down_) return;
  GtkWidget* widget = GTK_WIDGET(w->window);
  const char* state = "visible";
  if (!gtk_widget_get_visible(widget))
    state = "hidden";
  else if (w->iconified)
    state = "minimized";
  else if (!gtk_widget_get_mapped(widget))
    state = "hidden";
  else if (w->obscured || w->under_others)
    state = "covered";
  const bool focused = w->focused;
  if (!again && w->told_state == state && w->told_focused == focused) return;
  w->told_state = state;
  w->told_focused = focused;
  emit_to(w->label, std::string(kWindowVisibilityChanged.name), wire_json(WindowVisibility{state, focused}));
}

void GtkShell::stacking_may_have_changed() {
  if (stacking_) stacking_->recheck_soon();
}

void GtkShell::stacking_changed() {
  if (shutting_down_ || !stacking_) return;
  std::vector<GdkWindow*> own;
  for (auto& [label, w] : windows_)
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window))) own.push_back(gdk);
  for (auto& [label, w] : windows_) {
    GtkWidget* widget = GTK_WIDGET(w->window);
    const bool mapped = gtk_widget_get_mapped(widget);
    if (mapped && w->on_screen && is_cover(w.get())) {
      auto above = stacking_->keep_above_others(gtk_widget_get_window(widget), own);
      // The window manager is asked once about each window it stacks over the cover: one it
      // keeps there all the same is left, rather than asked again at every change.
      const bool newcomer = std::any_of(above.begin(), above.end(), [&](uint32_t id) {
        return std::find(w->managed_above.begin(), w->managed_above.end(), id) == w->managed_above.end();
      });
      w->managed_above = std::move(above);
      if (newcomer) restore_cover_soon(w.get(), "lies under another program's window");
    }
    w->under_others = mapped && stacking_->covered(gtk_widget_get_window(widget));
    window_visibility_changed(w.get());
  }
}

bool GtkShell::has_window(const std::string& label) const { return on_main_thread() && windows_.contains(label); }

std::vector<std::string> GtkShell::window_labels() const {
  std::vector<std::string> out;
  if (!on_main_thread()) return out;
  for (const auto& [label, w] : windows_) out.push_back(label);
  return out;
}

Status GtkShell::show_window(const std::string& label) {
  HV_ASSIGN(auto w, find(label));
  gtk_widget_show(GTK_WIDGET(w->window));
  return {};
}

Status GtkShell::hide_window(const std::string& label) {
  HV_ASSIGN(auto w, find(label));
  gtk_widget_hide(GTK_WIDGET(w->window));
  return {};
}

Status GtkShell::focus_window(const std::string& label) {
  HV_ASSIGN(auto w, find(label));
  present(w);
  return {};
}

Status GtkShell::unminimize_window(const std::string& label) {
  HV_ASSIGN(auto w, find(label));
  gtk_window_deiconify(w->window);
  return {};
}

Status GtkShell::close_window(const std::string& label) {
  HV_ASSIGN(auto w, find(label));
  gtk_widget_destroy(GTK_WIDGET(w->window));
  return {};
}

Result<bool> GtkShell::is_window_visible(const std::string& label) const {
  HV_ASSIGN(auto w, find(label));
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w->window)));
}

Status GtkShell::set_always_on_top(const std::string& label, bool on) {
  HV_ASSIGN(auto w, find(label));
  w->spec.always_on_top = on;
  gtk_window_set_keep_above(w->window, on);
  return {};
}

Status GtkShell::set_fullscreen(const std::string& label, bool on) {
  HV_ASSIGN(auto w, find(label));
  GtkShellWindow& win = *w;
  if (on && !win.spec.fullscreen) {
    GtkShellWindow::Geometry g;
    gtk_window_get_position(win.window, &g.x, &g.y);
    gtk_window_get_size(win.window, &g.width, &g.height);
    win.before_fullscreen = g;
  }
  win.spec.fullscreen = on;
  if (on) {
    hold_size(w);
    gtk_window_fullscreen(win.window);
  } else {
    gtk_window_unfullscreen(win.window);
    // Leaving full screen puts the window back where and as large as it was, whatever sizes it
    // was held to meanwhile.
    const auto before = std::exchange(win.before_fullscreen, std::nullopt);
    if (before) {
      gtk_window_resize(win.window, before->width, before->height);
      gtk_window_move(win.window, before->x, before->y);
    }
    hold_size(w, before);
  }
  return {};
}

Status GtkShell::set_resizable(const std::string& label, bool on) {
  HV_ASSIGN(auto w, find(label));
  w->spec.resizable = on;
  hold_size(w);
  return {};
}

void GtkShell::hold_size(GtkShellWindow* w, std::optional<GtkShellWindow::Geometry> size) {
  const bool held = !w->spec.resizable && !w->spec.fullscreen;
  if (held) {
    int width = 0, height = 0;
    if (size) {
      width = size->width;
      height = size->height;
    } else {
      gtk_window_get_size(w->window, &width, &height);
    }
    gtk_widget_set_size_request(GTK_WIDGET(w->view), width, height);
  } else {
    gtk_widget_set_size_request(GTK_WIDGET(w->view), -1, -1);
  }
  gtk_window_set_resizable(w->window, held ? FALSE : TRUE);
  apply_window_functions(w);
}

Status GtkShell::set_closable(const std::string& label, bool on) {
  HV_ASSIGN(auto w, find(label));
  w->spec.closable = on;
  gtk_window_set_deletable(w->window, on);
  apply_window_functions(w);
  return {};
}

Status GtkShell::set_minimizable(const std::string& label, bool on) {
  HV_ASSIGN(auto w, find(label));
  w->spec.minimizable = on;
  apply_window_functions(w);
  return {};
}

Status GtkShell::set_skip_taskbar(const std::string& label, bool on) {
  HV_ASSIGN(auto w, find(label));
  w->skip_taskbar = on;
  apply_skip_taskbar(w);
  return {};
}

Status GtkShell::set_ignore_cursor_events(const std::string& label, bool on) {
  HV_ASSIGN(auto w, find(label));
  w->ignore_cursor = on;
  apply_input_shape(w);  // again on realize when the window is not realized yet
  return {};
}

Status GtkShell::set_physical_position(const std::string& label, int32_t x, int32_t y) {
  HV_ASSIGN(auto w, find(label));
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
  if (scale < 1) scale = 1;
  gtk_window_move(w->window, x / scale, y / scale);
  return {};
}

std::vector<MonitorInfo> GtkShell::monitors() const {
  std::vector<MonitorInfo> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !on_main_thread()) return out;
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) out.push_back(monitor_info(gdk_display_get_monitor(display, i), i));
  return out;
}

std::optional<MonitorInfo> GtkShell::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !on_main_thread()) return std::nullopt;
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  int index = 0;
  if (!m) {
    if (gdk_display_get_n_monitors(display) == 0) return std::nullopt;
    m = gdk_display_get_monitor(display, 0);
  } else {
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      if (gdk_display_get_monitor(display, i) == m) index = i;
  }
  return monitor_info(m, index);
}

}  // namespace holvanta
