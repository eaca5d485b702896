// The application handle: what a command body, a background thread or a task reaches the rest of the
// program through.
//
// Filled by `run` before any handler is installed: shell, platform, clock, runtime and the activity
// monitor; `state` when set-up registers `AppState`, which happens before the shell's loop delivers
// the first command. Readers that can run before set-up has finished check for null. `process`
// exists from the start: a new handle brings a fresh `ProcessState`. Copies share everything.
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
