// The shutdown routine `on_app_exit`: runs once per process (`AppProcessState::exit_started`),
// whoever calls it (the quit command, then the event loop's exit).
//
// Local steps, in order, each logging its own failure and going on:
//   0. stops the watcher threads;
//   1. marks a clean exit in the settings row;
//   2. closes the activity monitor's open segment (when the monitor can do so);
//   3. closes the newest open off-timer segment at the current time;
//   4. under the active-profile lock, closes the active profile's open usage log and rolls up its
//      day (`close_active_session`).
// Then the exit flush (family/exit_flush.hpp) runs on a thread of its own; the caller waits for it at
// most `limits.wait` and logs "[Shutdown] exit flush ran out of time" when it did not end by then.
//
// Blocks the caller (the main thread) for the local steps and that wait. Thread-safe.
#pragma once

#include "core/handle.hpp"
#include "family/exit_flush.hpp"

namespace holvanta {

void on_app_exit(const AppHandle& app, const ExitFlushLimits& limits = {});

}  // namespace holvanta
