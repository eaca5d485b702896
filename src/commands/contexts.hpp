// The narrow dependencies the floors below the commands take, made from the application handle:
// the sync engine's context and its steps' own parts, and the family's context. Only the commands
// and the composition hold the whole handle; the sync engine and the family see these.
#pragma once

#include <string>
#include <string_view>

#include "core/handle.hpp"
#include "family/family_context.hpp"
#include "shell/shell.hpp"
#include "sync/sync_context.hpp"
#include "sync/sync_steps.hpp"

namespace holvanta {

// The handle's shell as an event sink.
inline EventSink event_sink(const AppHandle& app) {
  return [shell = app.shell](std::string_view event, const Json& payload) { shell->emit(std::string(event), payload); };
}

inline SyncContext sync_context(const AppHandle& app) { return {app.state, app.clock, app.process, event_sink(app)}; }

inline FamilyContext family_context(const AppHandle& app) {
  return {app.state, app.clock, app.process, app.runtime, event_sink(app)};
}

// The handle's own parts of the step set's dependencies (state, clock, monitor, platform, its
// process state held weakly, since the set lives inside it); the composition adds the rest.
inline SyncStepDeps sync_step_deps(const AppHandle& app) {
  SyncStepDeps deps;
  deps.state = app.state;
  deps.clock = app.clock;
  deps.monitor = app.monitor;
  deps.platform = app.platform;
  deps.process = app.process;
  return deps;
}

}  // namespace holvanta
