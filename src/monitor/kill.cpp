#include "monitor/kill.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "monitor/foreground.hpp"
#include "platform/platform.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/text.hpp"

namespace holvanta {

Result<KillSpec> kill_spec_from_json(const Json& j) {
  KillSpec spec;
  JsonObjectReader read(j, "KillSpec");
  read.optional("pid", spec.pid).optional("app_id", spec.app_id).optional("process_name", spec.process_name);
  HV_CHECK(read.status());
  return spec;
}

Json kill_result_to_json(const KillResult& r) {
  return {{"killed_pids", r.killed_pids}, {"matched_but_failed", r.matched_but_failed}};
}

KillResult kill_matching_processes(Platform& platform, const KillSpec& spec) {
  KillResult result;
  const int32_t self = platform.own_pid();
  const auto signallable = [&](int32_t pid) { return pid > 1 && pid != self; };
  const auto record = [&](const ProcessEntry& process, const Status& st) {
    if (st) {
      result.killed_pids.push_back(process.pid);
      return;
    }
    log::info(log_target::kAppsKill, "[kill] process {} not ended: {}", process.pid, st.error().message);
    result.matched_but_failed.push_back(process.pid);
  };

  if (spec.app_id && spec.app_id->starts_with(kBundleIdPrefix)) {
    const std::string bundle = spec.app_id->substr(kBundleIdPrefix.size());
    for (const auto& process : platform.processes_for_bundle_id(bundle)) {
      if (!signallable(process.pid)) continue;
      record(process, platform.force_terminate(process));
    }
    log::info(log_target::kAppsKill, "[kill] kill of application '{}': killed=[{}] failed=[{}]", bundle,
              fmt::join(result.killed_pids, ", "), fmt::join(result.matched_but_failed, ", "));
    if (result.matched()) return result;
  }

  std::optional<std::string> wanted;
  if (spec.process_name) {
    wanted = utf8_lower(*spec.process_name);
  } else if (spec.app_id && spec.app_id->starts_with(kExeIdPrefix)) {
    wanted = utf8_lower(spec.app_id->substr(kExeIdPrefix.size()));
  }
  if (wanted && wanted->empty()) wanted.reset();

  for (const auto& process : platform.processes()) {
    const bool by_pid =
        spec.pid && *spec.pid == process.pid && (!spec.pid_start_time || *spec.pid_start_time == process.start_time);
    const bool by_name = wanted && is_valid_utf8(process.name) && utf8_lower(process.name) == *wanted;
    if (!(by_pid || by_name) || !signallable(process.pid)) continue;
    record(process, platform.kill_process(process));
  }
  return result;
}

}  // namespace holvanta
