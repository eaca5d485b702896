// What the sync engine's long-lived parts (the scheduler, the realtime doorbell) and its events
// work with, handed to them by the composition: the store, the clock, the process-wide state (its
// transport, the sync signal, the request flights) and the way out to the web interface. The
// engine reaches nothing else of the program. Copies share everything; plain values otherwise.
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
