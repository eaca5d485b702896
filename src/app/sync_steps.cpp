#include "app/sync_steps.hpp"

#include <algorithm>
#include <future>
#include <tuple>

#include "app/dock.hpp"
#include "app/os_ops.hpp"
#include "commands/remote_commands.hpp"
#include "commands/session.hpp"
#include "core/handle.hpp"
#include "core/process_state.hpp"
#include "platform/platform.hpp"
#include "util/runtime.hpp"

namespace holvanta {

namespace {

// The platform's scan as the parent sees it: one "mac:bundle:" id per bundle, by display name.
std::vector<InstalledApp> installed_apps_of(Platform& platform) {
  std::vector<InstalledApp> out;
  for (auto& entry : platform.installed_apps()) {
    if (entry.bundle_id.empty()) continue;
    InstalledApp app;
    app.app_id = "mac:bundle:" + entry.bundle_id;
    app.display_name = entry.name.empty() ? entry.bundle_id : entry.name;
    if (!entry.path.empty()) app.exe_path = entry.path;
    out.push_back(std::move(app));
  }
  std::sort(out.begin(), out.end(), [](const InstalledApp& a, const InstalledApp& b) {
    return std::tie(a.display_name, a.app_id) < std::tie(b.display_name, b.app_id);
  });
  return out;
}

}  // namespace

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
    return held ? held->unexpected_close_minutes.take() : std::nullopt;
  };
  deps.os_account.restore_unexpected_close = [process](int64_t minutes) {
    if (auto held = process.lock()) held->unexpected_close_minutes.restore(minutes);
  };
  deps.os_account.scan_installed_apps = [base]() -> Result<std::vector<InstalledApp>> {
    if (!base.platform || !base.runtime) return fail("no platform to scan");
    auto done = std::make_shared<std::promise<Result<std::vector<InstalledApp>>>>();
    auto result = done->get_future();
    auto platform = base.platform;
    base.runtime->spawn_blocking([done, platform] {
      try {
        done->set_value(installed_apps_of(*platform));
      } catch (const std::exception& e) {
        done->set_value(fail(e.what()));
      }
    });
    return result.get();
  };
  deps.run_remote_commands = [with_process](const SyncService& service) {
    run_remote_commands(service, with_process());
  };
  SyncSteps steps = make_sync_steps(std::move(deps));
  steps.apply_dock_policy = [with_process] { apply_dock_policy(with_process()); };
  return steps;
}

}  // namespace holvanta
