// The desktop-shell seam.
//
// Everything the agent asks of the windowing toolkit goes through `Shell`: the event loop on the
// main thread, windows by label, script evaluation, events to the web interface, the invoke channel
// from it, the tray, the Dock policy, single instance, start at login, exit and restart.
//
// Implementations: `GtkShell` (src/shell/gtk, GTK 3 + WebKitGTK 4.1; the only place that includes
// toolkit headers; its toolkit-free pieces are in src/shell/desktop) and `HeadlessShell`
// (src/shell/headless, records every call; tests pump its main queue). The core never sees toolkit
// types.
//
// Threading: `post`, `emit`, `emit_to` and `when_window_up` may be called from any thread. Every
// other method must be called on the main thread; a window operation called elsewhere is an error.
// Handlers are invoked on the main thread.
//
// The bridge the web interface speaks (both implementations): the page calls
//   window.webkit.messageHandlers.holvanta.postMessage({cmd: <name>, args: <object>})
// which returns a Promise that resolves with the reply's JSON value or rejects with the error text
// (a plain string). Events reach the page as
//   window.__holvantaEmit && window.__holvantaEmit(<event name as JSON>, <payload as JSON>)
// evaluated in the window.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/error.hpp"
#include "util/json_fwd.hpp"
#include "util/wire.hpp"

namespace holvanta {

// What the shell tells a window's page when the window's visibility or focus changed: "visible",
// "covered", "minimized" or "hidden".
struct WindowVisibility {
  std::string state;
  bool focused = false;
};

template <>
struct WireRecord<WindowVisibility> {
  static constexpr std::string_view name = "WindowVisibility";
  static constexpr auto fields = std::tuple{
      wire_field("state", &WindowVisibility::state),
      wire_field("focused", &WindowVisibility::focused),
  };
};

inline constexpr WireEvent<WindowVisibility> kWindowVisibilityChanged{"window-visibility-changed"};

// The label of the program's main window.
inline constexpr char kMainWindow[] = "main";

// How a window is built. Sizes and positions are logical pixels unless named physical.
struct WindowSpec {
  std::string label;
  std::string url;  // an embedded page with its query, e.g. "index.html" or "eye-break.html?lang=en"
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> x;  // logical position; centred when absent
  std::optional<double> y;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool closable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool fullscreen = false;
  bool ignore_cursor_events = false;
  bool shadow = true;
  bool all_workspaces = false;  // shown on every workspace (sticky)
  std::optional<double> min_width;
  std::optional<double> min_height;
};

struct MonitorInfo {
  std::string name;
  int32_t x = 0;  // physical position of the monitor's top-left corner
  int32_t y = 0;
  uint32_t width = 0;  // physical size
  uint32_t height = 0;
  double scale_factor = 1.0;
};

enum class ActivationPolicy { Regular, Accessory };

struct TrayItem {
  std::string id;  // empty for a separator
  std::string text;
  bool enabled = true;
};

// A reply to one invoke call. Exactly one of the two must be called, exactly once, on any thread;
// implementations deliver it on the main thread.
struct InvokeReply {
  std::function<void(const Json&)> ok;
  std::function<void(const std::string&)> err;
};

struct InvokeRequest {
  std::string window_label;
  std::string command;
  Json* args = nullptr;         // the call's argument object (owned by the shell for the duration of the call)
  bool args_are_bytes = false;  // the page sent a binary payload instead of a JSON object; `args`
                                // then holds its bytes as an array of numbers
};

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized };

struct WindowEvent {
  std::string label;
  WindowEventKind kind;
  bool* prevent_close = nullptr;  // CloseRequested only: set *prevent_close = true to refuse
};

enum class RunEventKind { Ready, ExitRequested, Exit, Reopen };

struct RunEvent {
  RunEventKind kind;
  std::optional<int> exit_code;  // ExitRequested only
  bool* prevent_exit = nullptr;  // ExitRequested only
};

class Shell {
 public:
  // The updater's restart code: an exit requested with it always goes ahead.
  static constexpr int kRestartExitCode = 2147483647;

  virtual ~Shell() = default;

  // Runs `fn` on the main thread, after what is already queued. Any thread. Once the event loop has
  // ended, queued work and work posted later are dropped unrun (destroyed), so whoever waits for it
  // learns that it never will.
  virtual void post(std::function<void()> fn) = 0;
  virtual bool on_main_thread() const = 0;

  // Handlers, set before `run`.
  virtual void set_invoke_handler(std::function<void(InvokeRequest&, InvokeReply)> handler) = 0;
  virtual void set_window_event_handler(std::function<void(WindowEvent&)> handler) = 0;
  virtual void set_run_event_handler(std::function<void(RunEvent&)> handler) = 0;
  virtual void set_second_instance_handler(std::function<void()> handler) = 0;
  virtual void set_tray_handler(std::function<void(const std::string& item_id)> handler) = 0;

  // Windows.
  virtual Status create_window(const WindowSpec& spec) = 0;
  virtual bool has_window(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual Status show_window(const std::string& label) = 0;
  virtual Status hide_window(const std::string& label) = 0;
  virtual Status focus_window(const std::string& label) = 0;
  virtual Status unminimize_window(const std::string& label) = 0;
  virtual Status close_window(const std::string& label) = 0;  // closes without a close request
  virtual Result<bool> is_window_visible(const std::string& label) const = 0;
  // Runs `fn` on the main thread once window `label` is up: mapped on the screen and not
  // minimised. At once when it already is; else when that window, or one made later under the
  // same label, next comes up. Dropped unrun when the loop ends. Any thread.
  virtual void when_window_up(const std::string& label, std::function<void()> fn) = 0;
  virtual Status set_always_on_top(const std::string& label, bool on) = 0;
  virtual Status set_fullscreen(const std::string& label, bool on) = 0;
  virtual Status set_resizable(const std::string& label, bool on) = 0;
  virtual Status set_closable(const std::string& label, bool on) = 0;
  virtual Status set_minimizable(const std::string& label, bool on) = 0;
  virtual Status set_skip_taskbar(const std::string& label, bool on) = 0;
  virtual Status set_ignore_cursor_events(const std::string& label, bool on) = 0;
  virtual Status set_physical_position(const std::string& label, int32_t x, int32_t y) = 0;
  virtual std::vector<MonitorInfo> monitors() const = 0;
  virtual std::optional<MonitorInfo> primary_monitor() const = 0;

  // Evaluates script in a window's page; the result is not awaited.
  virtual Status eval_script(const std::string& label, const std::string& script) = 0;
  // Emits an event with a JSON payload to every window's listeners / to one window. Any thread.
  virtual void emit(const std::string& event, const Json& payload) = 0;
  virtual void emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;

  // The tray icon and its menu; called again to replace the menu.
  virtual Status set_tray(const std::string& tooltip, const std::vector<TrayItem>& items) = 0;

  // The Dock policy (no Dock here: the decision is recorded and the main window's task-bar entry follows).
  virtual Status set_activation_policy(ActivationPolicy policy) = 0;

  // Start at login.
  virtual Status set_autostart(bool enabled) = 0;
  virtual Result<bool> autostart_enabled() const = 0;

  // Runs the event loop: calls `setup` once when the loop is ready; a setup error is fatal.
  // Returns the process exit code when the loop ends.
  virtual int run(std::function<Status()> setup) = 0;
  // Asks the loop to exit: run handlers see ExitRequested (which may refuse unless code is the
  // restart code), then Exit.
  virtual void request_exit(int code) = 0;
  // Exits the loop without asking (after the Exit event).
  virtual void exit(int code) = 0;
  // Starts the program anew and exits this process.
  virtual void restart() = 0;
};

// Builds the JS that delivers one event to a page: both the name and the payload are JSON-encoded
// (ASCII only; invalid UTF-8 in a text becomes U+FFFD), so no value can change what the script does.
std::string event_script(const std::string& event, const Json& payload);

}  // namespace holvanta
