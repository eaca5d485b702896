// What the watcher threads ask of the rest of the program: events to the web interface, the
// daily-state push, the small overlay windows, and the end of an expired day.
//
// The watchers live below the shell, the overlays and the sync engine; start-up hands them one
// implementation that reaches those (src/app), tests a recorder. Every method returns at once:
// window work is carried to the main thread or an async task, an event that cannot be delivered
// is dropped. Called from the watcher threads; implementations are thread-safe.
#pragma once

#include <string>

#include "util/json_fwd.hpp"

namespace holvanta {

class MonitorEffects {
 public:
  virtual ~MonitorEffects() = default;

  // Emits `event` with `payload` to every window of the web interface.
  virtual void emit(const std::string& event, const Json& payload) = 0;
  // Raises the daily-state job bit (0x020) in the sync signal and wakes the scheduler.
  virtual void request_budget_push() = 0;
  // Opens the idle indicator with today's minutes left, unless it is open.
  virtual void show_idle_indicator() = 0;
  // Runs the idle indicator's resume hook and closes it 1.5 s later, when it is open.
  virtual void resume_idle_indicator() = 0;
  // Opens the eye-break reminder for 23 s, unless it is open.
  virtual void show_eye_break() = 0;
  // Today's allowance ran out and the session guard ended the day (its usage log closed, the day
  // no longer active): the day is pushed, the main window brought to the front, and `action`
  // carried out at once unless it is "logout" or "shutdown", which wait for their countdown.
  virtual void day_expired(const std::string& action) = 0;
  // The countdown of an expired day's "logout" or "shutdown" ran out: carry it out.
  virtual void carry_out_expired_action(const std::string& action) = 0;
};

}  // namespace holvanta
