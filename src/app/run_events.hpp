// The handlers the shell calls for run events, window events and second launches (main thread).
//
// - `on_run_event`: Exit runs the shutdown routine; ExitRequested goes ahead only when quitting is
//   allowed or the code is the updater's restart code; Reopen brings the main window forward.
// - `on_window_event`: a close request of "main" is refused unless quitting is allowed, and then
//   "close-requested" (null payload) is emitted to every window.
// - `on_second_instance`: brings the main window forward.
// - `exit_request_allowed`: the ExitRequested decision (pure).
#pragma once

#include <optional>

#include "core/handle.hpp"
#include "util/wire.hpp"

namespace holvanta {

// A close of "main" that was refused: the page asks for the parent PIN.
inline constexpr WireEvent<WireNull> kCloseRequested{"close-requested"};

struct RunEvent;
struct WindowEvent;

bool exit_request_allowed(bool quit_allowed, std::optional<int> exit_code);
void on_run_event(const AppHandle& app, RunEvent& event);
void on_window_event(const AppHandle& app, WindowEvent& event);
void on_second_instance(const AppHandle& app);

}  // namespace holvanta
