// Killing applications: one routine for blocked-application enforcement, the `kill_app` command
// and the parent's remote kill.
//
// `kill_matching_processes`, in order:
// 1. an `app_id` of the form "mac:bundle:{id}": the platform's running applications with that id
//    are asked to end at once (force terminate); ended ones go to `killed_pids`, refusals to
//    `matched_but_failed`; logged as "[kill] kill of application '{}': killed=[..]
//    failed=[..]". When anything matched, that is the result.
// 2. otherwise the process table: a process matches when its id equals `pid` (and, when the request
//    carries it, its start time equals `pid_start_time`), or when its name, lower-cased, equals the
//    wanted name (`process_name` lower-cased, else the rest of a "win:exe:" `app_id`; an empty name
//    matches nothing, a name that is not valid UTF-8 matches by id only). Each match is sent the
//    kill signal.
// With `with_descendants`, the processes that descend from a matched one (by the process table
// read before any signal) are sent the kill signal too and reported with it; one that ended on
// its own meanwhile is left out.
// Pid 1 and lower and the agent itself are never signalled; the platform refuses its protected
// processes (the session's own, other users', the agent's children and ancestors), which then show
// in `matched_but_failed`, each refusal logged with its reason ("[kill] process {} not ended: {}").
// Nothing raises an error; no state is kept. Blocks the calling thread; holds no lock;
// thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/json.hpp"
#include "util/json_record.hpp"
#include "util/wire.hpp"

namespace holvanta {

class Platform;
struct KillSpec {
  std::optional<int32_t> pid;
  std::optional<std::string> app_id;
  std::optional<std::string> process_name;
  // The start time of the process `pid` named when it was looked up (never read from JSON): a
  // process that now has that pid but started at another time is a newcomer and is left alone.
  std::optional<uint64_t> pid_start_time;
  // The processes the matched ones started end with them (never read from JSON): a blocked
  // program's own children are part of it, and a copy of it that it forked keeps its windows.
  bool with_descendants = false;

  bool operator==(const KillSpec&) const = default;
};

struct KillResult {
  std::vector<int32_t> killed_pids;
  std::vector<int32_t> matched_but_failed;

  bool matched() const { return !killed_pids.empty() || !matched_but_failed.empty(); }
  bool operator==(const KillResult&) const = default;
};

// Keys `pid`, `app_id`, `process_name`, each optional and nullable; unknown keys ignored.
Result<KillSpec> kill_spec_from_json(const Json& j);
template <>
struct WireRecord<KillResult> {
  static constexpr std::string_view name = "KillResult";
  static constexpr auto fields = std::tuple{
      wire_field("killed_pids", &KillResult::killed_pids),
      wire_field("matched_but_failed", &KillResult::matched_but_failed),
  };
};

inline Json kill_result_to_json(const KillResult& r) { return wire_json(r); }

KillResult kill_matching_processes(Platform& platform, const KillSpec& spec);

// What the page may send: each key may be left out or null.
template <>
struct WireRecord<KillSpec> {
  static constexpr std::string_view name = "KillSpec";
  static constexpr auto fields = std::tuple{
      wire_optional_field("pid", &KillSpec::pid),
      wire_optional_field("app_id", &KillSpec::app_id),
      wire_optional_field("process_name", &KillSpec::process_name),
  };
};

template <>
struct JsonRecord<KillSpec> {
  static constexpr std::string_view name = "KillSpec";
  static Result<KillSpec> decode(const Json& j) { return kill_spec_from_json(j); }
};

}  // namespace holvanta
