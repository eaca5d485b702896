#include "commands/stats.hpp"

#include "core/handle.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "store/usage_logs.hpp"
#include "sync/cloud_calls.hpp"
#include "sync/lenient_read.hpp"
#include "sync/sync_service.hpp"
#include "sync/transport.hpp"
#include "util/json.hpp"

namespace holvanta {

Result<Json> get_usage_stats(AppState& state, std::string_view start_date, std::string_view end_date) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  HV_ASSIGN(auto logs, usage_logs_between(*state.db, profile, start_date, end_date));
  return wire_json(logs);
}

Result<std::vector<UsageDay>> usage_days_from_reply(const Json& reply) {
  auto read = success_reply(reply, "usage_history_failed");
  if (!read) return fail(read.error().detail);
  std::vector<UsageDay> days;
  const Json* list = lenient::member(reply, "days");
  if (!list || !list->is_array()) return days;
  for (const auto& d : *list) {
    auto date = lenient::text(d, "date");
    auto minutes = lenient::number(d, "minutes");
    if (!date || !minutes) continue;
    days.push_back(UsageDay{*date, *minutes});
  }
  return days;
}

Result<Json> get_usage_history(const AppHandle& app, AppState& state, std::string_view start_date,
                               std::string_view end_date) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  HV_ASSIGN(auto config, load_device_config(*state.db));
  auto client = paired_client(config, app.process->transport_factory);
  if (!client) return fail("not_registered");
  auto reply = get_child_usage_in_cloud(*client, profile, start_date, end_date);
  if (!reply) return fail(reply.error().display());
  auto days = usage_days_from_reply(*reply);
  if (!days) return fail(client->redact(days.error().message));  // a refusal may quote what was sent
  return wire_json(*days);
}

}  // namespace holvanta
