#include "commands/remote_commands.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "commands/activity.hpp"
#include "commands/command_events.hpp"
#include "commands/contexts.hpp"
#include "commands/timer.hpp"
#include "core/handle.hpp"
#include "family/instant_push.hpp"
#include "monitor/activity_monitor.hpp"
#include "platform/platform.hpp"
#include "shell/shell.hpp"
#include "store/app_state.hpp"
#include "store/remote_commands.hpp"
#include "sync/installed_apps_push.hpp"
#include "sync/lenient_read.hpp"
#include "sync/restrictions_pull.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

namespace {
constexpr const char* kExecuted = "executed";
constexpr const char* kFailed = "failed";

template <typename Payload>
void emit(const AppHandle& app, const WireEvent<Payload>& event, const std::type_identity_t<Payload>& payload) {
  try {
    emit_wire_event(*app.shell, event, payload);
  } catch (...) {
    // A window that cannot be told changes nothing of what was carried out.
  }
}

// The queue as rows: a row nested too deep still answers its id, so it can be recorded and
// reported instead of being handed out again and again.
SbResult<std::vector<JsonRow>> fetch_pending(const SyncService& service) {
  HV_ASSIGN(auto reply,
            service.client.device_rpc_raw("device_get_pending_commands", Json{{"p_device_id", service.device_id}}));
  if (!is_2xx(reply.status)) return std::unexpected(SupabaseError::api(reply.body));
  auto rows = parse_json_rows(reply.body);
  if (!rows) {
    if (rows.error().kind == ErrorKind::Parse && rows.error().message.starts_with("invalid type"))
      return std::unexpected(SupabaseError::request("error decoding response body: expected an array"));
    return std::unexpected(decode_error(rows.error()));
  }
  return std::move(*rows);
}

// Reports "executed" with the 3 s limit, then asks the platform to end the session.
void end_session(const SyncService& service, const AppHandle& app, const RemoteCommand& c) {
  SupabaseClient client = service.client;
  client.set_deadline(std::chrono::steady_clock::now() + kSessionReportLimit);
  (void)mark_command_executed(client, c.id, kExecuted);
  log::info(log_target::kCommandsSupabase, "[Remote Command] {}", c.command);
  auto refused = [command = c.command](const Status& outcome) {
    if (!outcome) log::print("[Remote Command] {} refused by the system: {}", command, outcome.error().message);
  };
  if (c.command == "logout") {
    app.platform->request_logout(refused);
  } else {
    app.platform->request_shutdown(refused);
  }
}

std::string run_timer(const AppHandle& app, const std::string& name, bool start) {
  auto ran = start ? start_timer_core(app, *app.state) : stop_timer_core(app, *app.state);
  if (!ran) {
    log::print("[Remote Command] {} failed: {}", name, ran.error().message);
    return kFailed;
  }
  // The timer changed: that is what the parent asked for. The push only tells the backend sooner
  // (the budget job sends the day anyway), so its failure is logged apart.
  emit(app, kRemoteTimerStateApplied, std::string(name));
  if (auto pushed = push_daily_state_now(family_context(app)); !pushed)
    log::print("[Remote Command] {} daily_state push failed: {}", name, pushed.error().message);
  return kExecuted;
}

std::string run_kill(const AppHandle& app, const RemoteCommand& c) {
  const KillSpec spec = kill_spec_from_payload(c.payload);
  log::debug(log_target::kCommandsSupabase, "[Remote Command] kill_process raw payload: {}", c.payload.dump(2));
  log::debug(log_target::kCommandsSupabase,
             "[Remote Command] kill_process parsed spec: KillSpec {{ pid: {}, app_id: {}, process_name: {} }}",
             spec.pid ? fmt::format("Some({})", *spec.pid) : "None",
             spec.app_id ? fmt::format("Some(\"{}\")", *spec.app_id) : "None",
             spec.process_name ? fmt::format("Some(\"{}\")", *spec.process_name) : "None");
  const KillResult result = kill_matching_processes(*app.platform, spec);
  log::print("[Remote Command] kill_process: killed=[{}] failed=[{}]", fmt::join(result.killed_pids, ", "),
             fmt::join(result.matched_but_failed, ", "));
  return result.killed_pids.empty() ? kFailed : kExecuted;
}

std::string run_apply_restrictions(const SyncService& service, const AppHandle& app) {
  const std::optional<std::string> profile = app.state->active_profile_id->get();
  if (profile) {
    auto rows = fetch_app_restrictions(service, *profile);
    if (!rows) {
      log::print("[Remote Command] apply_restrictions fetch failed: {}", SyncError::from(rows.error()).display());
      return kFailed;
    }
    replace_restrictions(*app.monitor, parse_restriction_rows(*rows));
  }
  emit(app, kRemoteApplyRestrictions, WireNull{});
  return kExecuted;
}

std::string run_refresh_installed(const SyncService& service, const AppHandle& app) {
  std::vector<InstalledApp> apps;
  if (auto scanned = scan_installed_apps(*app.runtime, *app.platform)) apps = std::move(*scanned);
  if (apps.empty()) {
    log::error(log_target::kCommandsSupabase,
               "[Remote Command] refresh_installed_apps: enumerate returned 0 rows — marking failed");
    return kFailed;
  }
  auto upserted = upsert_installed_apps(service, serialize_installed_app(apps));
  if (!upserted) {
    log::error(log_target::kCommandsSupabase, "[Remote Command] refresh_installed_apps failed: {}",
               upserted.error().display());
    return kFailed;
  }
  log::info(log_target::kCommandsSupabase, "[Remote Command] refresh_installed_apps: upserted {} row(s)", *upserted);
  emit(app, kRemoteRefreshApps, WireNull{});
  return kExecuted;
}

// Carries out one command; answers its status.
std::string carry_out(const SyncService& service, const AppHandle& app, const RemoteCommand& c) {
  if (c.command == "stop_timer") return run_timer(app, c.command, false);
  if (c.command == "start_timer") return run_timer(app, c.command, true);
  if (c.command == "kill_process") return run_kill(app, c);
  if (c.command == "apply_restrictions") return run_apply_restrictions(service, app);
  if (c.command == "refresh_running_apps") {
    emit(app, kRemoteRefreshRunning, WireNull{});
    return kExecuted;
  }
  if (c.command == "refresh_installed_apps") return run_refresh_installed(service, app);
  log::print("[Remote Command] Unknown command: {}", c.command);
  return kFailed;
}

}  // namespace

std::vector<RemoteCommand> read_remote_commands(const std::vector<JsonRow>& rows) {
  std::vector<RemoteCommand> out;
  for (const auto& row : rows) {
    if (!row.value.is_object()) continue;
    RemoteCommand c{lenient::text(row.value, "id").value_or(""), lenient::text(row.value, "command").value_or(""),
                    row.too_deep ? Json(nullptr) : row.value.value("payload", Json()), row.too_deep};
    if (c.id.empty() || c.command.empty()) continue;
    out.push_back(std::move(c));
  }
  return out;
}

KillSpec kill_spec_from_payload(const Json& payload) {
  if (payload.is_object()) {
    auto spec = kill_spec_from_json(payload);
    return spec ? *spec : KillSpec{};
  }
  if (!payload.is_array() || payload.size() != 3) return {};
  const Json& pid = payload[0];
  const Json& app_id = payload[1];
  const Json& name = payload[2];
  KillSpec spec;
  if (!pid.is_null()) {
    if (!pid.is_number_integer()) return {};
    const auto v = pid.get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return {};
    spec.pid = static_cast<int32_t>(v);
  }
  if (!app_id.is_null()) {
    if (!app_id.is_string()) return {};
    spec.app_id = app_id.get<std::string>();
  }
  if (!name.is_null()) {
    if (!name.is_string()) return {};
    spec.process_name = name.get<std::string>();
  }
  return spec;
}

SbResult<void> mark_command_executed(const SupabaseClient& client, std::string_view id, std::string_view status) {
  HV_CHECK(client.device_rpc("device_mark_command_executed", Json{{"p_command_id", id}, {"p_status", status}},
                             ReadRule::StatusOnly));
  return {};
}

void run_remote_commands(const SyncService& service, const AppHandle& app) {
  auto fetched = fetch_pending(service);
  if (!fetched) {
    log::print("[Remote Command] Fetch failed: {}", SyncError::from(fetched.error()).display());
    return;
  }
  const std::vector<RemoteCommand> commands = read_remote_commands(*fetched);
  for (const auto& c : commands) log::print("[Sync] Remote command received: {} (id: {})", c.command, c.id);
  Database& db = *app.state->db;
  (void)prune_remote_commands(db, *app.clock);

  for (const auto& c : commands) {
    log::print("[Remote Command] Executing: {}", c.command);
    auto taken = take_remote_command(db, *app.clock, c.id);
    if (!taken) {
      log::error(log_target::kCommandsSupabase, "[Remote Command] {} not carried out, its id cannot be recorded: {}",
                 c.command, taken.error().message);
      continue;
    }
    if (!taken->first_time) {
      log::print("[Remote Command] {} (id: {}) was carried out before; reporting it again", c.command, c.id);
      (void)mark_command_executed(service.client, c.id, taken->status.value_or(kFailed));
      continue;
    }
    if (c.unreadable) {
      log::error(log_target::kCommandsSupabase, "[Remote Command] {} (id: {}) cannot be read: {}", c.command, c.id,
                 kJsonTooDeepText);
      (void)record_remote_command_status(db, c.id, kFailed);
      (void)mark_command_executed(service.client, c.id, kFailed);
      continue;
    }
    if (c.command == "logout" || c.command == "shutdown") {
      (void)record_remote_command_status(db, c.id, kExecuted);
      end_session(service, app, c);
      continue;
    }
    const std::string status = carry_out(service, app, c);
    (void)record_remote_command_status(db, c.id, status);
    (void)mark_command_executed(service.client, c.id, status);
  }
}

}  // namespace holvanta
