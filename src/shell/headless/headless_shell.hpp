// HeadlessShell: a `Shell` without a display, for tests.
//
// It keeps windows as records (label, spec, visible, minimised, focused, flags, position), records
// every call in order in `calls()` ("show main", "focus main", "eval main <script>", ...), keeps
// emitted events, the tray and the activation policy, and lets a test drive what a real shell would
// deliver: invocations from a page (`invoke`), window events and exit requests. Nothing runs by
// itself: `post` queues work and `run_pending` runs it on the calling thread, which is the main
// thread of the test (the thread that built the shell, or the one that last called
// `run_pending`/`run`). A window is up while shown and not minimised: work waiting for it
// (`when_window_up`) is queued when a call makes it so.
//
// Fault injection: `inject_failure(op, label)` makes the named operation ("show", "hide", "focus",
// "unminimize", "close", "visible", "always_on_top", "fullscreen", "resizable", "closable",
// "minimizable", "skip_taskbar", "ignore_cursor", "position", "eval", "create", "tray",
// "activation_policy", "autostart") fail for that label (or for every label when empty) with the
// text "injected failure: <op>" until `clear_failures`.
//
// Thread safety: every method may be called from any thread; state is guarded by one mutex, and
// handlers and posted work run without it held.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "shell/shell.hpp"
#include "util/json.hpp"

namespace holvanta {

class HeadlessShell final : public Shell {
 public:
  struct Window {
    WindowSpec spec;
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    bool always_on_top = false;
    bool fullscreen = false;
    bool resizable = true;
    bool closable = true;
    bool minimizable = true;
    bool skip_taskbar = false;
    bool ignore_cursor_events = false;
    std::optional<std::pair<int32_t, int32_t>> physical_position;
  };

  struct Emitted {
    std::optional<std::string> target;  // none: to every window and listener
    std::string event;
    Json payload;
  };

  // The outcome of one invocation; `replies` counts how often the reply channel was answered.
  struct InvokeOutcome {
    std::optional<Json> ok;
    std::optional<std::string> err;
    int replies = 0;
    bool answered() const { return replies > 0; }
  };

  HeadlessShell();

  // --- Shell ---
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
  // Up: shown and not minimised. Work for a window that comes up later is posted when it does.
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
  // Makes the calling thread the main thread, calls `setup` and answers 0, or 1 when setup fails
  // (its error is kept in `setup_error`). It does not loop: the test pumps with `run_pending`.
  int run(std::function<Status()> setup) override;
  // Queues the exit request: `run_pending` delivers ExitRequested, then, unless refused, Exit.
  void request_exit(int code) override;
  void exit(int code) override;
  void restart() override;

  // --- Driving ---
  // Runs queued work on the calling thread until the queue is empty; answers how many ran.
  size_t run_pending();
  // How much posted work waits to run.
  size_t queued() const;
  // What a real shell does when its event loop ends: queued work and work posted later are dropped
  // unrun.
  void end_loop();
  // One call from the page in `window`. The handler runs at once on the calling thread; the outcome
  // is filled when the reply comes (at once for main-thread commands, when a task ends otherwise).
  std::shared_ptr<InvokeOutcome> invoke(const std::string& command, Json args, const std::string& window = "main",
                                        bool bytes_payload = false);
  // Delivers a window event; answers whether a close request was refused. An accepted close
  // request closes the window and delivers Destroyed.
  bool window_event(const std::string& label, WindowEventKind kind);

  // --- Setting up ---
  void add_window(const WindowSpec& spec, bool visible);
  void set_minimized(const std::string& label, bool minimized);
  void set_monitors(std::vector<MonitorInfo> monitors, std::optional<size_t> primary_index);
  void inject_failure(const std::string& op, const std::string& label = "");
  void clear_failures();

  // --- Reading the record ---
  std::vector<std::string> calls() const;
  void clear_calls();
  std::optional<Window> window(const std::string& label) const;
  std::vector<Emitted> emitted() const;
  void clear_emitted();
  std::vector<std::pair<std::string, std::string>> scripts() const;  // (label, script)
  std::optional<std::string> tray_tooltip() const;
  std::vector<TrayItem> tray_items() const;
  std::vector<ActivationPolicy> activation_policies() const;  // every accepted request, in order
  std::optional<int> exit_code() const;                       // set once the loop has exited
  bool restarted() const;
  std::optional<Error> setup_error() const;
  bool has_pending() const;

 private:
  Status check(const std::string& op, const std::string& label) const;  // mu_ held
  // Delivers a run event; answers whether an exit request was refused.
  bool run_event(RunEventKind kind, std::optional<int> exit_code = std::nullopt);
  Status window_op(const std::string& op, const std::string& label, const std::function<void(Window&)>& apply);
  bool up(const std::string& label) const;         // mu_ held
  void post_up_waiters(const std::string& label);  // mu_ held

  mutable std::mutex mu_;
  std::thread::id main_thread_;                                           // guarded by mu_
  std::deque<std::function<void()>> queue_;                               // guarded by mu_
  std::map<std::string, Window> windows_;                                 // guarded by mu_
  std::map<std::string, std::vector<std::function<void()>>> up_waiters_;  // guarded by mu_
  std::vector<std::string> calls_;                                        // guarded by mu_
  std::vector<Emitted> emitted_;                                          // guarded by mu_
  std::vector<std::pair<std::string, std::string>> scripts_;              // guarded by mu_
  std::optional<std::string> tray_tooltip_;                               // guarded by mu_
  std::vector<TrayItem> tray_items_;                                      // guarded by mu_
  std::vector<ActivationPolicy> policies_;                                // guarded by mu_
  std::vector<MonitorInfo> monitors_;                                     // guarded by mu_
  std::optional<size_t> primary_;                                         // guarded by mu_
  std::set<std::pair<std::string, std::string>> failures_;                // guarded by mu_ (op, label)
  bool autostart_ = false;                                                // guarded by mu_
  std::optional<int> exit_code_;                                          // guarded by mu_
  bool loop_ended_ = false;                                               // guarded by mu_
  bool restarted_ = false;                                                // guarded by mu_
  std::optional<Error> setup_error_;                                      // guarded by mu_
  std::function<void(InvokeRequest&, InvokeReply)> invoke_handler_;
  std::function<void(WindowEvent&)> window_handler_;
  std::function<void(RunEvent&)> run_handler_;
  std::function<void()> second_instance_handler_;
  std::function<void(const std::string&)> tray_handler_;
};

}  // namespace holvanta
