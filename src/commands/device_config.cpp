#include "commands/device_config.hpp"

#include <array>

#include "commands/session.hpp"
#include "config/app_config.hpp"
#include "core/handle.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "sync/backend_url.hpp"
#include "sync/config_pull.hpp"
#include "sync/supabase_client.hpp"
#include "sync/sync_service.hpp"
#include "sync/transport.hpp"
#include "sync/weekly_schedule_pull.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

namespace {
constexpr std::array<std::string_view, 3> kUsageEvents = {"first_open", "onboarding_complete", "paired"};

}  // namespace

Result<Json> get_device_config(AppState& state) {
  HV_ASSIGN(auto config, load_device_config(*state.db));
  return Json(device_config_to_json(config));
}

Result<Json> is_device_registered(AppState& state) {
  HV_ASSIGN(auto config, load_device_config(*state.db));
  return Json(config.is_registered && config.device_id.has_value());
}

Result<Json> record_app_event(const AppHandle& app, std::string_view supabase_url, std::string_view supabase_anon_key,
                              std::string_view install_id, std::string_view event) {
  bool known = false;
  for (auto e : kUsageEvents) known = known || e == event;
  if (!known || supabase_url.empty() || supabase_anon_key.empty()) return Json(nullptr);
  if (auto ok = check_backend_url(supabase_url); !ok) {
    log::warn(log_target::kCommandsSupabase, "[Funnel] record_app_event {} failed: {}", event, ok.error().message);
    return std::unexpected(ok.error());
  }
  const SupabaseClient client =
      backend_client(std::string(supabase_url), std::string(supabase_anon_key), app.process->transport_factory);
  const Json body = {{"p_install_id", install_id},
                     {"p_event_type", event},
                     {"p_platform", "macos"},
                     {"p_app_version", config::kVersion}};
  auto sent = client.rpc("record_app_event", body, ReadRule::StatusOnly);
  if (!sent) {
    const std::string text = sent.error().display();
    log::warn(log_target::kCommandsSupabase, "[Funnel] record_app_event {} failed: {}", event, text);
    return fail(text);
  }
  return Json(nullptr);
}

Result<Json> pull_cloud_settings(const AppHandle& app, AppState& state) {
  HV_ASSIGN(auto config, load_device_config(*state.db));
  HV_CHECK(require_paired(config));
  const auto paired = paired_service(config, app.process->transport_factory);
  if (!paired || !config.profile_id) return fail(kMissingDeviceConfigText);
  const SyncService& service = *paired;
  const std::string profile = state.active_profile_id->get().value_or(*config.profile_id);
  // Only the child logged in now is logged out; another removed profile has no login to end.
  auto end = [&app](const std::string& id) { end_login_if_active(app, id); };
  auto pulled = pull_settings(service, *state.db, profile, end);
  if (!pulled) return fail(pulled.error().display());
  (void)pull_weekly_schedule(service, *state.db, profile, std::nullopt);
  return Json(pulled->applied);
}

}  // namespace holvanta
