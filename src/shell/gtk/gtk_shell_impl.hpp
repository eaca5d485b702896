// GtkShell's class, shared by its source files. Toolkit headers appear here and nowhere outside
// src/shell/gtk. Everything but `post`, `emit`, `emit_to` and the reply callbacks runs on the main
// thread (the thread that built the shell), so the fields below need no lock unless marked.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "shell/desktop/restart_backoff.hpp"
#include "shell/desktop/single_instance.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/x11_stacking.hpp"

typedef struct _AppIndicator AppIndicator;

namespace holvanta {

class GtkShell;

struct GtkShellWindow {
  GtkShell* shell = nullptr;
  std::string label;
  WindowSpec spec;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool skip_taskbar = false;
  bool ignore_cursor = false;
  int x = 0, y = 0, width = 0, height = 0;  // last configure event
  bool iconified = false;                   // as the window manager last said
  bool obscured = false;                    // fully covered by other windows, as the X server last said
  bool under_others = false;                // fully covered by the windows stacked above it
  bool focused = false;
  bool on_screen = false;  // mapped and not minimised, as the X server and the window manager last said
  std::string told_state;  // the visibility the page was last told; empty before the first time
  bool told_focused = false;
  // The size and position before the window went full screen, put back when it leaves.
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  std::optional<Geometry> before_fullscreen;
  desktop::RestartBackoff reload_backoff;  // its page's web process keeps ending
  guint reload_source = 0;                 // a reload of its page waiting out the back-off
  guint remake_source = 0;                 // its X window, destroyed from outside, about to be made again
  guint restore_source = 0;                // a cover about to be put back whole
  std::optional<std::chrono::steady_clock::time_point> restore_logged;
  std::vector<uint32_t> managed_above;  // other programs' managed windows over it when last looked
};

class GtkShell final : public Shell, public std::enable_shared_from_this<GtkShell> {
 public:
  struct SignalWatch {
    GtkShell* shell = nullptr;
    int signo = 0;
  };

  explicit GtkShell(GtkShellOptions options);
  ~GtkShell() override;

  void post(std::function<void()> fn) override;
  bool on_main_thread() const override;

  void set_invoke_handler(std::function<void(InvokeRequest&, InvokeReply)> handler) override;
  void set_window_event_handler(std::function<void(WindowEvent&)> handler) override;
  void set_run_event_handler(std::function<void(RunEvent&)> handler) override;
  void set_second_instance_handler(std::function<void()> handler) override;
  void set_tray_handler(std::function<void(const std::string&)> handler) override;

  Status create_window(const WindowSpec& spec) override;
  bool has_window(const std::string& label) const override;
  std::vector<std::string> window_labels() const override;
  Status show_window(const std::string& label) override;
  Status hide_window(const std::string& label) override;
  Status focus_window(const std::string& label) override;
  Status unminimize_window(const std::string& label) override;
  Status close_window(const std::string& label) override;
  Result<bool> is_window_visible(const std::string& label) const override;
  void when_window_up(const std::string& label, std::function<void()> fn) override;
  Status set_always_on_top(const std::string& label, bool on) override;
  Status set_fullscreen(const std::string& label, bool on) override;
  Status set_resizable(const std::string& label, bool on) override;
  Status set_closable(const std::string& label, bool on) override;
  Status set_minimizable(const std::string& label, bool on) override;
  Status set_skip_taskbar(const std::string& label, bool on) override;
  Status set_ignore_cursor_events(const std::string& label, bool on) override;
  Status set_physical_position(const std::string& label, int32_t x, int32_t y) override;
  std::vector<MonitorInfo> monitors() const override;
  std::optional<MonitorInfo> primary_monitor() const override;

  Status eval_script(const std::string& label, const std::string& script) override;
  void emit(const std::string& event, const Json& payload) override;
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override;

  Status set_tray(const std::string& tooltip, const std::vector<TrayItem>& items) override;
  Status set_activation_policy(ActivationPolicy policy) override;
  Status set_autostart(bool enabled) override;
  Result<bool> autostart_enabled() const override;

  int run(std::function<Status()> setup) override;
  void request_exit(int code) override;
  void exit(int code) override;
  void restart() override;

  // --- used by the signal callbacks ---
  void drain_posted();
  void drop_posted();
  void handle_script_message(GtkShellWindow* w, JSCValue* message, WebKitScriptMessageReply* reply);
  void serve_scheme_request(WebKitURISchemeRequest* request);
  bool decide_policy(GtkShellWindow* w, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  bool window_delete_requested(GtkShellWindow* w);
  void window_destroyed(GtkShellWindow* w);
  // Another client destroyed the window's X window: answers whether the window and its page are
  // kept (and the X window made again).
  bool window_destroyed_outside(GtkShellWindow* w);
  void remake_window(GtkShellWindow* w);
  void window_configured(GtkShellWindow* w, int x, int y, int width, int height);
  void window_focus_changed(GtkShellWindow* w, bool focused);
  void window_realized(GtkShellWindow* w);
  void window_mapped(GtkShellWindow* w, bool mapped);
  void window_state_changed(GtkShellWindow* w, GdkWindowState now, GdkWindowState changed);
  void web_process_ended(GtkShellWindow* w, WebKitWebProcessTerminationReason reason);
  void reload_page(GtkShellWindow* w);
  // Puts a cover (full screen and above, meant to be shown) back whole: shown, full screen, above
  // the others, focused.
  void restore_cover(GtkShellWindow* w);
  // The connection to the display is gone: the exit path that can still run. Does not return.
  [[noreturn]] void display_lost();
  void foreign_signals_arrived(int fd);
  // Tells the window's page "window-visibility-changed" when its visibility or focus changed
  // since it was last told, or always when `again` (a page that just loaded knows nothing yet).
  void window_visibility_changed(GtkShellWindow* w, bool again = false);
  // Asks the stacking order again whether each window is covered, soon.
  void stacking_may_have_changed();
  bool software_gl() const { return software_gl_; }
  void second_instance_arrived();
  void termination_signal(int signo);
  void tray_item_chosen(const std::string& id);
  void release_tray_menu();
  const GtkShellOptions& options() const { return options_; }

 private:
  Result<GtkShellWindow*> find(const std::string& label) const;
  Status require_main_thread() const;
  Status init_web_context();
  void apply_window_functions(GtkShellWindow* w);
  // Holds a window that may not be resized to its size (`size`, else its own), except while full
  // screen: a window manager may refuse to make a window of fixed size cover the monitor.
  void hold_size(GtkShellWindow* w, std::optional<GtkShellWindow::Geometry> size = std::nullopt);
  bool is_cover(const GtkShellWindow* w) const;
  // Its X window was destroyed by another client and is not made again yet.
  bool x_window_gone(const GtkShellWindow* w) const;
  void restore_cover_soon(GtkShellWindow* w, const char* why);
  void run_up_waiters(GtkShellWindow* w);
  void guard_engine_signal();
  void apply_skip_taskbar(GtkShellWindow* w);
  void apply_input_shape(GtkShellWindow* w);
  void present(GtkShellWindow* w);
  void deliver_exit(int code);
  void quit_loop(int code);
  void teardown();
  void stacking_changed();
  void spawn_replacement();

  GtkShellOptions options_;
  const std::thread::id main_thread_;
  std::filesystem::path exe_path_;

  std::mutex post_mu_;
  std::deque<std::function<void()>> posted_;  // guarded by post_mu_
  guint post_source_ = 0;                     // guarded by post_mu_
  bool loop_ended_ = false;                   // guarded by post_mu_

  std::function<void(InvokeRequest&, InvokeReply)> invoke_handler_;
  std::function<void(WindowEvent&)> window_event_handler_;
  std::function<void(RunEvent&)> run_event_handler_;
  std::function<void()> second_instance_handler_;
  std::function<void(const std::string&)> tray_handler_;

  std::map<std::string, std::unique_ptr<GtkShellWindow>> windows_;
  // Work waiting for a window to come up, by label: it outlives a window made again.
  std::map<std::string, std::vector<std::function<void()>>> up_waiters_;
  WebKitWebContext* web_context_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* tray_menu_ = nullptr;  // one reference of our own
  ActivationPolicy policy_ = ActivationPolicy::Regular;
  bool software_gl_ = false;               // decided once, before the first web view
  std::unique_ptr<X11Stacking> stacking_;  // from the first window on, on X11

  std::unique_ptr<desktop::InstanceGuard> instance_;
  std::vector<guint> sources_;  // fd and signal watches removed at teardown
  std::array<SignalWatch, 3> signal_watches_;
  GMainLoop* loop_ = nullptr;
  bool running_ = false;
  bool quit_requested_ = false;
  bool exit_delivered_ = false;
  bool restart_pending_ = false;
  bool shutting_down_ = false;
  int exit_code_ = 0;
};

}  // namespace holvanta
