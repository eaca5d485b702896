#include "shell/headless/headless_shell.hpp"

#include <fmt/format.h>

namespace holvanta {

HeadlessShell::HeadlessShell() : main_thread_(std::this_thread::get_id()) {}

void HeadlessShell::post(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  if (loop_ended_) return;  // dropped unrun once the lock is released
  queue_.push_back(std::move(fn));
}

void HeadlessShell::end_loop() {
  std::deque<std::function<void()>> dropped;
  std::map<std::string, std::vector<std::function<void()>>> waiting;
  std::lock_guard lock(mu_);
  loop_ended_ = true;
  dropped.swap(queue_);
  waiting.swap(up_waiters_);
}

size_t HeadlessShell::queued() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

bool HeadlessShell::on_main_thread() const {
  std::lock_guard lock(mu_);
  return std::this_thread::get_id() == main_thread_;
}

void HeadlessShell::set_invoke_handler(std::function<void(InvokeRequest&, InvokeReply)> handler) {
  std::lock_guard lock(mu_);
  invoke_handler_ = std::move(handler);
}
void HeadlessShell::set_window_event_handler(std::function<void(WindowEvent&)> handler) {
  std::lock_guard lock(mu_);
  window_handler_ = std::move(handler);
}
void HeadlessShell::set_run_event_handler(std::function<void(RunEvent&)> handler) {
  std::lock_guard lock(mu_);
  run_handler_ = std::move(handler);
}
void HeadlessShell::set_second_instance_handler(std::function<void()> handler) {
  std::lock_guard lock(mu_);
  second_instance_handler_ = std::move(handler);
}
void HeadlessShell::set_tray_handler(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(mu_);
  tray_handler_ = std::move(handler);
}

Status HeadlessShell::check(const std::string& op, const std::string& label) const {
  if (failures_.contains({op, label}) || failures_.contains({op, ""})) {
    return fail("injected failure: " + op);
  }
  return {};
}

Status HeadlessShell::create_window(const WindowSpec& spec) {
  std::lock_guard lock(mu_);
  calls_.push_back("create " + spec.label + " " + spec.url);
  HV_CHECK(check("create", spec.label));
  if (windows_.contains(spec.label)) {
    return fail(fmt::format("a window with label `{}` already exists", spec.label));
  }
  Window w;
  w.spec = spec;
  w.visible = spec.visible;
  w.always_on_top = spec.always_on_top;
  w.fullscreen = spec.fullscreen;
  w.resizable = spec.resizable;
  w.closable = spec.closable;
  w.minimizable = spec.minimizable;
  w.skip_taskbar = spec.skip_taskbar;
  w.ignore_cursor_events = spec.ignore_cursor_events;
  windows_.emplace(spec.label, std::move(w));
  post_up_waiters(spec.label);
  return {};
}

bool HeadlessShell::has_window(const std::string& label) const {
  std::lock_guard lock(mu_);
  return windows_.contains(label);
}

std::vector<std::string> HeadlessShell::window_labels() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (const auto& [label, _] : windows_) out.push_back(label);
  return out;
}

Status HeadlessShell::window_op(const std::string& op, const std::string& label,
                                const std::function<void(Window&)>& apply) {
  std::lock_guard lock(mu_);
  calls_.push_back(op + " " + label);
  HV_CHECK(check(op, label));
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail(fmt::format("window `{}` not found", label));
  apply(it->second);
  post_up_waiters(label);
  return {};
}

Status HeadlessShell::show_window(const std::string& label) {
  return window_op("show", label, [](Window& w) { w.visible = true; });
}
Status HeadlessShell::hide_window(const std::string& label) {
  return window_op("hide", label, [](Window& w) {
    w.visible = false;
    w.focused = false;
  });
}
Status HeadlessShell::focus_window(const std::string& label) {
  return window_op("focus", label, [](Window& w) { w.focused = true; });
}
Status HeadlessShell::unminimize_window(const std::string& label) {
  return window_op("unminimize", label, [](Window& w) { w.minimized = false; });
}
Status HeadlessShell::close_window(const std::string& label) {
  std::lock_guard lock(mu_);
  calls_.push_back("close " + label);
  HV_CHECK(check("close", label));
  if (windows_.erase(label) == 0) return fail(fmt::format("window `{}` not found", label));
  return {};
}
bool HeadlessShell::up(const std::string& label) const {
  auto it = windows_.find(label);
  return it != windows_.end() && it->second.visible && !it->second.minimized;
}

void HeadlessShell::post_up_waiters(const std::string& label) {
  auto it = up_waiters_.find(label);
  if (it == up_waiters_.end() || !up(label)) return;
  for (auto& fn : it->second) queue_.push_back(std::move(fn));
  up_waiters_.erase(it);
}

void HeadlessShell::when_window_up(const std::string& label, std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (loop_ended_) return;
    if (!up(label)) {
      up_waiters_[label].push_back(std::move(fn));
      return;
    }
    if (std::this_thread::get_id() != main_thread_) {
      queue_.push_back(std::move(fn));
      return;
    }
  }
  fn();
}

Result<bool> HeadlessShell::is_window_visible(const std::string& label) const {
  std::lock_guard lock(mu_);
  HV_CHECK(check("visible", label));
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail(fmt::format("window `{}` not found", label));
  return it->second.visible;
}
Status HeadlessShell::set_always_on_top(const std::string& label, bool on) {
  return window_op(on ? "always_on_top on" : "always_on_top off", label, [on](Window& w) { w.always_on_top = on; });
}
Status HeadlessShell::set_fullscreen(const std::string& label, bool on) {
  return window_op(on ? "fullscreen on" : "fullscreen off", label, [on](Window& w) { w.fullscreen = on; });
}
Status HeadlessShell::set_resizable(const std::string& label, bool on) {
  return window_op(on ? "resizable on" : "resizable off", label, [on](Window& w) { w.resizable = on; });
}
Status HeadlessShell::set_closable(const std::string& label, bool on) {
  return window_op(on ? "closable on" : "closable off", label, [on](Window& w) { w.closable = on; });
}
Status HeadlessShell::set_minimizable(const std::string& label, bool on) {
  return window_op(on ? "minimizable on" : "minimizable off", label, [on](Window& w) { w.minimizable = on; });
}
Status HeadlessShell::set_skip_taskbar(const std::string& label, bool on) {
  return window_op(on ? "skip_taskbar on" : "skip_taskbar off", label, [on](Window& w) { w.skip_taskbar = on; });
}
Status HeadlessShell::set_ignore_cursor_events(const std::string& label, bool on) {
  return window_op(on ? "ignore_cursor on" : "ignore_cursor off", label,
                   [on](Window& w) { w.ignore_cursor_events = on; });
}
Status HeadlessShell::set_physical_position(const std::string& label, int32_t x, int32_t y) {
  return window_op("position", label, [x, y](Window& w) { w.physical_position = std::make_pair(x, y); });
}

std::vector<MonitorInfo> HeadlessShell::monitors() const {
  std::lock_guard lock(mu_);
  return monitors_;
}
std::optional<MonitorInfo> HeadlessShell::primary_monitor() const {
  std::lock_guard lock(mu_);
  if (!primary_ || *primary_ >= monitors_.size()) return std::nullopt;
  return monitors_[*primary_];
}

Status HeadlessShell::eval_script(const std::string& label, const std::string& script) {
  std::lock_guard lock(mu_);
  calls_.push_back("eval " + label + " " + script);
  HV_CHECK(check("eval", label));
  if (!windows_.contains(label)) return fail(fmt::format("window `{}` not found", label));
  scripts_.emplace_back(label, script);
  return {};
}

void HeadlessShell::emit(const std::string& event, const Json& payload) {
  std::lock_guard lock(mu_);
  calls_.push_back("emit " + event);
  emitted_.push_back({std::nullopt, event, payload});
}
void HeadlessShell::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  std::lock_guard lock(mu_);
  calls_.push_back("emit_to " + label + " " + event);
  emitted_.push_back({label, event, payload});
}

Status HeadlessShell::set_tray(const std::string& tooltip, const std::vector<TrayItem>& items) {
  std::lock_guard lock(mu_);
  calls_.push_back("tray");
  HV_CHECK(check("tray", ""));
  tray_tooltip_ = tooltip;
  tray_items_ = items;
  return {};
}

Status HeadlessShell::set_activation_policy(ActivationPolicy policy) {
  std::lock_guard lock(mu_);
  calls_.push_back(policy == ActivationPolicy::Regular ? "policy regular" : "policy accessory");
  HV_CHECK(check("activation_policy", ""));
  policies_.push_back(policy);
  return {};
}

Status HeadlessShell::set_autostart(bool enabled) {
  std::lock_guard lock(mu_);
  calls_.push_back(enabled ? "autostart on" : "autostart off");
  HV_CHECK(check("autostart", ""));
  autostart_ = enabled;
  return {};
}
Result<bool> HeadlessShell::autostart_enabled() const {
  std::lock_guard lock(mu_);
  HV_CHECK(check("autostart", ""));
  return autostart_;
}

int HeadlessShell::run(std::function<Status()> setup) {
  {
    std::lock_guard lock(mu_);
    main_thread_ = std::this_thread::get_id();
  }
  auto st = setup();
  if (!st) {
    std::lock_guard lock(mu_);
    setup_error_ = st.error();
    return 1;
  }
  return 0;
}

void HeadlessShell::request_exit(int code) {
  post([this, code] {
    if (!run_event(RunEventKind::ExitRequested, code)) {
      run_event(RunEventKind::Exit);
      std::lock_guard lock(mu_);
      exit_code_ = code;
    }
  });
}

void HeadlessShell::exit(int code) {
  std::lock_guard lock(mu_);
  calls_.push_back(fmt::format("exit {}", code));
  exit_code_ = code;
}

void HeadlessShell::restart() {
  std::lock_guard lock(mu_);
  calls_.push_back("restart");
  restarted_ = true;
}

size_t HeadlessShell::run_pending() {
  size_t ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mu_);
      main_thread_ = std::this_thread::get_id();
      if (queue_.empty()) return ran;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
    ++ran;
  }
}

std::shared_ptr<HeadlessShell::InvokeOutcome> HeadlessShell::invoke(const std::string& command, Json args,
                                                                    const std::string& window, bool bytes_payload) {
  auto outcome = std::make_shared<InvokeOutcome>();
  std::function<void(InvokeRequest&, InvokeReply)> handler;
  {
    std::lock_guard lock(mu_);
    handler = invoke_handler_;
  }
  InvokeReply reply;
  reply.ok = [this, outcome](const Json& value) {
    std::lock_guard lock(mu_);
    if (outcome->replies++ == 0) outcome->ok = value;
  };
  reply.err = [this, outcome](const std::string& text) {
    std::lock_guard lock(mu_);
    if (outcome->replies++ == 0) outcome->err = text;
  };
  if (!handler) {
    reply.err(fmt::format("Command {} not found", command));
    return outcome;
  }
  // The shell owns the argument object for the whole call, task commands included.
  auto owned = std::make_shared<Json>(std::move(args));
  InvokeRequest req{window, command, owned.get(), bytes_payload};
  auto keep = owned;
  InvokeReply wrapped{[keep, ok = reply.ok](const Json& v) { ok(v); },
                      [keep, err = reply.err](const std::string& e) { err(e); }};
  handler(req, std::move(wrapped));
  return outcome;
}

bool HeadlessShell::window_event(const std::string& label, WindowEventKind kind) {
  std::function<void(WindowEvent&)> handler;
  {
    std::lock_guard lock(mu_);
    handler = window_handler_;
  }
  bool prevent = false;
  WindowEvent ev{label, kind, kind == WindowEventKind::CloseRequested ? &prevent : nullptr};
  if (handler) handler(ev);
  if (kind == WindowEventKind::CloseRequested && !prevent) {
    {
      std::lock_guard lock(mu_);
      windows_.erase(label);
    }
    // As a real shell does, the closed window's destruction follows.
    WindowEvent destroyed{label, WindowEventKind::Destroyed};
    if (handler) handler(destroyed);
  }
  return prevent;
}

bool HeadlessShell::run_event(RunEventKind kind, std::optional<int> exit_code) {
  std::function<void(RunEvent&)> handler;
  {
    std::lock_guard lock(mu_);
    handler = run_handler_;
  }
  bool prevent = false;
  RunEvent ev{kind, exit_code, kind == RunEventKind::ExitRequested ? &prevent : nullptr};
  if (handler) handler(ev);
  return prevent;
}

void HeadlessShell::add_window(const WindowSpec& spec, bool visible) {
  std::lock_guard lock(mu_);
  Window w;
  w.spec = spec;
  w.visible = visible;
  w.resizable = spec.resizable;
  w.closable = spec.closable;
  w.minimizable = spec.minimizable;
  windows_[spec.label] = std::move(w);
  post_up_waiters(spec.label);
}

void HeadlessShell::set_minimized(const std::string& label, bool minimized) {
  std::lock_guard lock(mu_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.minimized = minimized;
  post_up_waiters(label);
}

void HeadlessShell::set_monitors(std::vector<MonitorInfo> monitors, std::optional<size_t> primary_index) {
  std::lock_guard lock(mu_);
  monitors_ = std::move(monitors);
  primary_ = primary_index;
}

void HeadlessShell::inject_failure(const std::string& op, const std::string& label) {
  std::lock_guard lock(mu_);
  failures_.emplace(op, label);
}

void HeadlessShell::clear_failures() {
  std::lock_guard lock(mu_);
  failures_.clear();
}

std::vector<std::string> HeadlessShell::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}
void HeadlessShell::clear_calls() {
  std::lock_guard lock(mu_);
  calls_.clear();
}
void HeadlessShell::clear_emitted() {
  std::lock_guard lock(mu_);
  emitted_.clear();
}
std::optional<HeadlessShell::Window> HeadlessShell::window(const std::string& label) const {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}
std::vector<HeadlessShell::Emitted> HeadlessShell::emitted() const {
  std::lock_guard lock(mu_);
  return emitted_;
}
std::vector<std::pair<std::string, std::string>> HeadlessShell::scripts() const {
  std::lock_guard lock(mu_);
  return scripts_;
}
std::optional<std::string> HeadlessShell::tray_tooltip() const {
  std::lock_guard lock(mu_);
  return tray_tooltip_;
}
std::vector<TrayItem> HeadlessShell::tray_items() const {
  std::lock_guard lock(mu_);
  return tray_items_;
}
std::vector<ActivationPolicy> HeadlessShell::activation_policies() const {
  std::lock_guard lock(mu_);
  return policies_;
}
std::optional<int> HeadlessShell::exit_code() const {
  std::lock_guard lock(mu_);
  return exit_code_;
}
bool HeadlessShell::restarted() const {
  std::lock_guard lock(mu_);
  return restarted_;
}
std::optional<Error> HeadlessShell::setup_error() const {
  std::lock_guard lock(mu_);
  return setup_error_;
}
bool HeadlessShell::has_pending() const {
  std::lock_guard lock(mu_);
  return !queue_.empty();
}

}  // namespace holvanta
