#include "commands/session.hpp"

#include <fmt/core.h>

#include "commands/effects.hpp"
#include "core/handle.hpp"
#include "monitor/activity_monitor.hpp"
#include "store/app_state.hpp"
#include "store/daily_state.hpp"
#include "store/device_config.hpp"
#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "store/usage_logs.hpp"
#include "sync/cloud_calls.hpp"
#include "sync/sync_service.hpp"
#include "sync/transport.hpp"
#include "util/ids.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace holvanta {

namespace {

std::optional<std::string> name_of(Database& db, std::string_view profile_id) {
  auto profiles = list_profiles(db);
  if (!profiles) return std::nullopt;
  for (const auto& p : *profiles) {
    if (p.id == profile_id) return p.name;
  }
  return std::nullopt;
}

}  // namespace

void end_login(const AppHandle& app, const std::string& profile_id, std::string_view warning) {
  AppState& state = *app.state;
  if (auto st = close_active_session(*state.db, *app.clock, profile_id); !st) {
    log::print("[Session] Warning: {}: {}", warning, st.error().message);
  }
  state.active_profile_id->with([&](std::optional<std::string>& id) {
    if (id == profile_id) id.reset();
  });
  set_monitor_profile(*app.monitor, std::nullopt);
}

void end_login_if_active(const AppHandle& app, const std::string& profile_id) {
  if (app.state->active_profile_id->get() != profile_id) return;
  end_login(app, profile_id, "failed to close the session of a removed profile");
}

Result<std::string> random_uuid_v4() {
  HV_ASSIGN(auto b, random_bytes(16));
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0F) | 0x40);
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", static_cast<unsigned char>(b[i]));
  }
  return out;
}

Result<Json> get_profiles(AppState& state) {
  HV_ASSIGN(auto profiles, list_profiles(*state.db));
  return wire_json(profiles);
}

Result<Json> get_active_profile(AppState& state) {
  return state.active_profile_id->with([&](std::optional<std::string>& id) -> Result<Json> {
    if (!id) return Json(nullptr);
    HV_ASSIGN(auto profiles, list_profiles(*state.db));
    for (const auto& p : profiles) {
      if (p.id == *id) return Json(local_profile_to_json(p));
    }
    return Json(nullptr);
  });
}

Result<Json> create_profile(AppState& state, std::string_view given_name,
                            const std::optional<std::string>& avatar_url) {
  const std::string_view name = trim_space(given_name);
  if (name.empty()) return fail(kProfileNameBlankText);
  HV_ASSIGN(auto id, random_uuid_v4());
  // Two profiles of one name would lose one of them, with its history, at the next start-up.
  HV_ASSIGN(auto added, add_profile(*state.db, id, name, avatar_url));
  if (!added) return fail(kProfileNameTakenText);
  return Json(id);
}

Result<Json> delete_profile(const AppHandle& app, AppState& state, std::string_view profile_id) {
  HV_CHECK(delete_profile_data(*state.db, profile_id));
  const std::string id(profile_id);
  if (state.active_profile_id->get() == id) end_login(app, id, "failed to close deleted profile session");

  auto config = load_device_config(*state.db);
  if (!config) return Json(nullptr);
  if (auto client = paired_client(*config, app.process->transport_factory)) {
    auto sent = delete_profile_in_cloud(*client, profile_id);
    if (!sent) log::print("[Sync] Warning: Failed to delete profile from cloud: {}", sent.error().display());
  }
  return Json(nullptr);
}

Result<Json> login_profile(const AppHandle& app, AppState& state, ActivityMonitor& monitor, std::string_view profile_id,
                           const std::optional<std::string>& /*pin*/) {
  Database& db = *state.db;
  const std::string id(profile_id);
  const std::optional<std::string> previous = state.active_profile_id->get();
  if (previous && *previous != id) {
    if (auto st = close_active_session(db, *app.clock, *previous); !st) {
      log::print("[Session] Warning: failed to close previous profile session: {}", st.error().message);
    }
  }
  state.active_profile_id->set(id);
  set_monitor_profile(monitor, id);
  (void)update_settings_row(db, [&](SettingsRow& settings) { settings.last_active_profile_id = id; });
  HV_ASSIGN(auto config, load_device_config(db));
  if (pairing_of(config) == Pairing::Paired && config.family_id) {
    HV_CHECK(save_device_registration(db, *app.clock, *config.device_id, *config.device_token, id, *config.family_id));
  }
  (void)today_daily_state(db, *app.clock, id);
  raise_budget_job(app.process->sync_signal);
  return Json(true);
}

Result<Json> logout_profile(const AppHandle& app, AppState& state, ActivityMonitor& monitor) {
  std::optional<std::string> name;
  if (auto active = state.active_profile_id->get()) {
    name = name_of(*state.db, *active);
    if (auto st = close_active_session(*state.db, *app.clock, *active); !st) {
      log::print("[Session] Warning: failed to close profile session on logout: {}", st.error().message);
    }
  }
  state.active_profile_id->set(std::nullopt);
  set_monitor_profile(monitor, std::nullopt);
  send_parent_notification(app, "session_logout", name ? Json{{"child_name", *name}} : Json::object());
  return Json(nullptr);
}

Result<Json> get_profile_settings(AppState& state, std::string_view profile_id) {
  HV_ASSIGN(auto settings, load_profile_settings(*state.db, profile_id));
  return Json(profile_settings_to_json(settings));
}

Result<Json> update_profile_settings(AppState& state, const ProfileSettings& settings) {
  HV_CHECK(save_profile_settings(*state.db, settings));
  return Json(nullptr);
}

}  // namespace holvanta
