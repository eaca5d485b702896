#include "app/sync_steps.hpp"

#include "app/dock.hpp"
#include "app/os_user_admin.hpp"
#include "app/process_state.hpp"
#include "commands/activity.hpp"
#include "commands/contexts.hpp"
#include "commands/remote_commands.hpp"
#include "commands/session.hpp"
#include "core/handle.hpp"
#include "core/process_state.hpp"
#include "platform/platform.hpp"
#include "util/runtime.hpp"

namespace holvanta {

SyncSteps compose_sync_steps(const AppHandle& app) {
  // The handle without its process state, which will hold this set.
  AppHandle base = app;
  base.process = nullptr;
  std::weak_ptr<ProcessState> process = app.process;
  auto with_process = [base, process] {
    AppHandle h = base;
    h.process = process.lock();
    return h;
  };

  SyncStepDeps deps = sync_step_deps(app);
  deps.end_login = [with_process](const std::string& profile_id) { end_login_if_active(with_process(), profile_id); };
  deps.os_account.is_admin = [with_process] { return detect_os_user_admin(with_process()); };
  deps.os_account.take_unexpected_close = [process]() -> std::optional<int64_t> {
    auto held = process.lock();
    return held ? held->part<AppProcessState>().unexpected_close_minutes.take() : std::nullopt;
  };
  deps.os_account.restore_unexpected_close = [process](int64_t minutes) {
    if (auto held = process.lock()) held->part<AppProcessState>().unexpected_close_minutes.restore(minutes);
  };
  // The one enumeration that the installed-applications command and the remote refresh use too.
  deps.os_account.scan_installed_apps = [base]() -> Result<std::vector<InstalledApp>> {
    return scan_installed_apps(*base.runtime, *base.platform);
  };
  deps.run_remote_commands = [with_process](const SyncService& service) {
    run_remote_commands(service, with_process());
  };
  SyncSteps steps = make_sync_steps(std::move(deps));
  steps.apply_dock_policy = [with_process] { apply_dock_policy(with_process()); };
  return steps;
}

}  // namespace holvanta
