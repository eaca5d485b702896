// The application handle: what a command body, a background thread or a task reaches the rest of the
// program through.
//
// Whole whenever anything reaches it, so no member is tested for null: `run` (app/run.cpp) sets
// shell, platform, clock, runtime and the activity monitor before it installs a handler, and `state`
// is the store, which may only be opened after the single-instance claim and the wait for a store
// held elsewhere, so set-up registers it. Set-up runs inside `Shell::run` before the loop starts
// (gtk_shell.cpp): commands, window and run events, signals and second launches are all delivered by
// that loop, and the threads and tasks that read the handle are started by set-up after `state`. A
// failed set-up tears the windows down without delivering anything. The dispatcher alone still
// answers a command that finds no store with an error rather than reaching it. `process` exists from
// the start: a new handle brings a fresh `ProcessState`. Copies share everything.
//
// The floors below the commands never take the handle: the sync engine and the family get narrow
// contexts made from it (commands/contexts.hpp).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/process_state.hpp"

namespace holvanta {

class Shell;
class Platform;
class Clock;
class AppState;
class ActivityMonitor;
class Runtime;

struct AppHandle {
  std::shared_ptr<Shell> shell;
  std::shared_ptr<Platform> platform;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<Runtime> runtime;
  std::shared_ptr<AppState> state;
  std::shared_ptr<ActivityMonitor> monitor;
  std::shared_ptr<ProcessState> process = std::make_shared<ProcessState>();
  // How a task or thread waits out a fixed delay (the fallback show, the Dock re-application, a
  // toast's lifetime). Empty: really sleep. Tests set it to record the delays without waiting.
  std::function<void(std::chrono::nanoseconds)> sleep_for;
};

// Waits `d` the way the handle says.
inline void app_sleep(const AppHandle& app, std::chrono::nanoseconds d) {
  if (app.sleep_for) {
    app.sleep_for(d);
  } else {
    std::this_thread::sleep_for(d);
  }
}

}  // namespace holvanta
