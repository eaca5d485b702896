#include "monitor/kill.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cerrno>
#include <set>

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

namespace {

// The processes descending from `roots` in `table`, parents before children.
std::vector<ProcessEntry> descendants(const std::vector<ProcessEntry>& table, const std::vector<int32_t>& roots) {
  std::vector<ProcessEntry> out;
  std::set<int32_t> seen(roots.begin(), roots.end());
  std::vector<int32_t> parents = roots;
  // Bounded: a table read while processes come and go may hold a cycle.
  for (size_t depth = 0; !parents.empty() && depth < 64; ++depth) {
    std::vector<int32_t> next;
    for (const auto& process : table) {
      if (process.ppid <= 1 || seen.contains(process.pid)) continue;
      if (std::find(parents.begin(), parents.end(), process.ppid) == parents.end()) continue;
      seen.insert(process.pid);
      next.push_back(process.pid);
      out.push_back(process);
    }
    parents = std::move(next);
  }
  return out;
}

}  // namespace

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
  // Read before any signal: a killed parent's children go to another parent.
  std::optional<std::vector<ProcessEntry>> table;
  if (spec.with_descendants) table = platform.processes();
  const auto with_descendants = [&] {
    if (!table || !result.matched()) return;
    std::vector<int32_t> roots = result.killed_pids;
    roots.insert(roots.end(), result.matched_but_failed.begin(), result.matched_but_failed.end());
    for (const auto& child : descendants(*table, roots)) {
      if (!signallable(child.pid)) continue;
      const Status st = platform.kill_process(child);
      if (!st && st.error().code == ESRCH) continue;  // it ended on its own
      record(child, st);
    }
  };

  if (spec.app_id && spec.app_id->starts_with(kBundleIdPrefix)) {
    const std::string bundle = spec.app_id->substr(kBundleIdPrefix.size());
    for (const auto& process : platform.processes_for_bundle_id(bundle)) {
      if (!signallable(process.pid)) continue;
      record(process, platform.force_terminate(process));
    }
    log::info(log_target::kAppsKill, "[kill] kill of application '{}': killed=[{}] failed=[{}]", bundle,
              fmt::join(result.killed_pids, ", "), fmt::join(result.matched_but_failed, ", "));
    if (result.matched()) {
      with_descendants();
      return result;
    }
  }

  std::optional<std::string> wanted;
  if (spec.process_name) {
    wanted = utf8_lower(*spec.process_name);
  } else if (spec.app_id && spec.app_id->starts_with(kExeIdPrefix)) {
    wanted = utf8_lower(spec.app_id->substr(kExeIdPrefix.size()));
  }
  if (wanted && wanted->empty()) wanted.reset();

  for (const auto& process : table ? *table : platform.processes()) {
    const bool by_pid =
        spec.pid && *spec.pid == process.pid && (!spec.pid_start_time || *spec.pid_start_time == process.start_time);
    const bool by_name = wanted && is_valid_utf8(process.name) && utf8_lower(process.name) == *wanted;
    if (!(by_pid || by_name) || !signallable(process.pid)) continue;
    record(process, platform.kill_process(process));
  }
  with_descendants();
  return result;
}

}  // namespace holvanta
