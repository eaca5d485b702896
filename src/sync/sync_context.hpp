// What the sync engine's long-lived parts (the scheduler, the realtime doorbell) and its events
// work with, handed to them by the composition: the store, the clock, the process-wide state (its
// transport, the sync signal, the request flights) and the way out to the web interface. The
// engine reaches nothing else of the program. `state`, `clock` and `process` are required: the
// composition makes a context once the store is open. Copies share everything.
#pragma once

#include <memory>

#include "sync/sync_events.hpp"

namespace holvanta {

class AppState;
class Clock;
class ProcessState;

struct SyncContext {
  std::shared_ptr<AppState> state;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<ProcessState> process;
  EventSink emit;  // empty: no interface to tell
};

}  // namespace holvanta
