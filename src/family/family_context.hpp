// What the family's pieces (notifications for the parent, the instant push, the exit flush) work
// with, handed to them by the composition and the commands: the store, the clock, the process-wide
// state (its transport, the session flags, the push gate), the runtime their tasks run on and the
// way out to the web interface. The activity monitor, which only the exit flush needs, is passed to
// it on its own. `state`, `clock` and `process` are required: a context is made once the store is
// open. Copies share everything.
#pragma once

#include <memory>

#include "sync/sync_events.hpp"

namespace holvanta {

class AppState;
class Clock;
class ProcessState;
class Runtime;

struct FamilyContext {
  std::shared_ptr<AppState> state;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<ProcessState> process;
  std::shared_ptr<Runtime> runtime;  // none: nothing is sent in the background
  EventSink emit;                    // empty: no interface to tell
};

}  // namespace holvanta
