#include "app/run_events.hpp"

#include "app/dock.hpp"
#include "app/shutdown.hpp"
#include "shell/shell.hpp"
#include "store/app_state.hpp"
#include "util/json.hpp"
#include "util/runtime.hpp"

namespace holvanta {
namespace {
bool quit_allowed(const AppHandle& app) { return app.state->quit_allowed->get(); }
}  // namespace

bool exit_request_allowed(bool allowed, std::optional<int> exit_code) {
  return allowed || (exit_code && *exit_code == Shell::kRestartExitCode);
}

void on_run_event(const AppHandle& app, RunEvent& event) {
  switch (event.kind) {
    case RunEventKind::Exit: on_app_exit(app); break;
    case RunEventKind::ExitRequested:
      if (!exit_request_allowed(quit_allowed(app), event.exit_code) && event.prevent_exit) *event.prevent_exit = true;
      break;
    case RunEventKind::Reopen: show_main_window(app); break;
    case RunEventKind::Ready: break;
  }
}

void on_window_event(const AppHandle& app, WindowEvent& event) {
  if (event.label != "main") return;
  if (event.kind == WindowEventKind::Destroyed) {
    // Without "main" neither the tray nor a second launch could bring the agent back: its end is
    // the agent's end, when quitting is allowed (the exit request says).
    app.shell->request_exit(0);
    return;
  }
  if (event.kind != WindowEventKind::CloseRequested) return;
  if (quit_allowed(app)) return;
  if (event.prevent_close) *event.prevent_close = true;
  emit_wire_event(*app.shell, kCloseRequested, WireNull{});
}

void on_second_instance(const AppHandle& app) { show_main_window(app); }

}  // namespace holvanta
