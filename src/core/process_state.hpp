// ProcessState: what exists once per running agent beside `AppState`, owned in one place.
//
// `run()` makes one and every copy of the application handle shares it; a test's handle gets a
// fresh one, so no test inherits another's state.
//
// - `apply_dock_policy`: the Dock policy as one injected step. The application installs it at
//   start-up; commands and the sync scheduler call it after a change of the settings. Empty (tests,
//   before start-up): nothing to apply.
// - `self_update`: the self-update flow (update/self_update.hpp), built by start-up; its commands
//   and loop reach it here. Null before start-up and in tests that build none.
//
// Thread safety: each member says what guards it; the steps are set before any thread starts.
#pragma once

#include <functional>
#include <memory>

namespace holvanta {

struct AppHandle;
class SelfUpdate;

class ProcessState {
 public:
  // Set once by start-up before the shell delivers events; read from any thread afterwards.
  std::function<void(const AppHandle&)> apply_dock_policy;
  // Set once by start-up before the shell delivers events; read from any thread afterwards.
  std::shared_ptr<SelfUpdate> self_update;
};

}  // namespace holvanta
