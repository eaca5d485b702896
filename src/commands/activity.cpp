#include "commands/activity.hpp"

#include <exception>
#include <future>
#include <memory>

#include "core/handle.hpp"
#include "core/session_flags.hpp"
#include "util/runtime.hpp"

namespace holvanta {

Result<Json> is_idle_paused(const AppHandle& app) { return Json(app.process->session_flags.idle_paused.load()); }

Result<Json> get_current_foreground_app(ActivityMonitor& monitor) {
  return serialize_foreground_app(monitor.current_foreground_app());
}

Result<Json> get_pending_activity_count(ActivityMonitor& monitor) {
  auto queued = take_activity_events(monitor);
  const size_t count = queued.size();
  requeue_activity_events(monitor, std::move(queued));
  return Json(count);
}

Result<Json> apply_restrictions(ActivityMonitor& monitor, std::vector<Restriction> rules) {
  replace_restrictions(monitor, rules);
  return Json(nullptr);
}

Result<Json> kill_app(const AppHandle& app, KillSpec spec) {
  return kill_result_to_json(kill_matching_processes(*app.platform, spec));
}

Result<std::vector<InstalledApp>> scan_installed_apps(Runtime& runtime, Platform& platform) {
  auto promise = std::make_shared<std::promise<std::vector<InstalledApp>>>();
  auto future = promise->get_future();
  runtime.spawn_blocking([promise, &platform] {
    try {
      promise->set_value(enumerate_installed_apps(platform));
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  promise.reset();  // a task the runtime drops breaks the promise
  try {
    return future.get();
  } catch (const std::exception& e) {
    return fail(std::string("installed-app enumeration panicked: ") + e.what());
  }
}

Result<Json> list_installed_apps(const AppHandle& app) {
  HV_ASSIGN(auto apps, scan_installed_apps(*app.runtime, *app.platform));
  return wire_json(apps);
}

}  // namespace holvanta
