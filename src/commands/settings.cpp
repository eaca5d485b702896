#include "commands/settings.hpp"

#include <fmt/core.h>

#include "core/handle.hpp"
#include "commands/session.hpp"
#include "sync/cloud_calls.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "store/settings.hpp"
#include "sync/supabase_client.hpp"
#include "sync/transport.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "sync/sync_service.hpp"
#include "util/text.hpp"

namespace holvanta {

namespace {

Json schedule_json(const std::vector<WeeklyScheduleEntry>& entries) {
  Json out = Json::array();
  for (const auto& e : entries) out.push_back(Json(weekly_schedule_entry_to_json(e)));
  return out;
}

}  // namespace

bool SettingsUpdate::has_pushed_member() const {
  return hidden_mode || auto_start || pause_requires_pin || auto_start_timer || auto_update ||
         uninstall_protection_enabled || daily_limit_minutes || warning_minutes || time_expired_action ||
         use_weekly_schedule || time_expired_countdown_minutes || show_expired_action_buttons;
}

Result<SettingsUpdate> settings_update_from_json(const Json& j) {
  SettingsUpdate u;
  JsonObjectReader r(j, "SettingsUpdate");
  r.optional("language", u.language)
      .optional("hiddenMode", u.hidden_mode)
      .optional("onboardingCompleted", u.onboarding_completed)
      .optional("autoStart", u.auto_start)
      .optional("pauseRequiresPin", u.pause_requires_pin)
      .optional("autoStartTimer", u.auto_start_timer)
      .optional("autoLoginMode", u.auto_login_mode)
      .optional("autoLoginProfileId", u.auto_login_profile_id)
      .optional("lastActiveProfileId", u.last_active_profile_id)
      .optional("autoUpdate", u.auto_update)
      .optional("uninstallProtectionEnabled", u.uninstall_protection_enabled)
      .optional("dailyLimitMinutes", u.daily_limit_minutes)
      .optional("warningMinutes", u.warning_minutes)
      .optional("timeExpiredAction", u.time_expired_action)
      .optional("useWeeklySchedule", u.use_weekly_schedule)
      .optional("timeExpiredCountdownMinutes", u.time_expired_countdown_minutes)
      .optional("showExpiredActionButtons", u.show_expired_action_buttons)
      .optional_list("weeklySchedule", u.weekly_schedule, weekly_schedule_entry_from_json)
      .optional("childName", u.child_name);
  HV_CHECK(r.status());
  return u;
}

Result<std::optional<std::string>> settings_profile(AppState& state) {
  if (auto active = state.active_profile_id->get()) return active;
  auto profiles = list_profiles(*state.db);
  if (!profiles) return std::unexpected(profiles.error());
  if (profiles->size() == 1) return std::optional<std::string>(profiles->front().id);
  return std::optional<std::string>();
}

Result<Json> get_settings(AppState& state) {
  Database& db = *state.db;
  auto row = load_settings(db);
  if (!row) return std::unexpected(row.error());

  ProfileSettings ps;  // the defaults of the reply table
  std::optional<std::string> child_name = row->device_name;
  auto find_name = [&](const std::string& id) -> std::optional<std::string> {
    auto profiles = list_profiles(db);
    if (!profiles) return std::nullopt;
    for (const auto& p : *profiles) {
      if (p.id == id) return p.name;
    }
    return std::nullopt;
  };
  // A settings row that cannot be read is reported, not shown as defaults the page would save back.
  if (auto active = state.active_profile_id->get()) {
    auto s = load_profile_settings(db, *active);
    if (!s) return std::unexpected(s.error());
    ps = *s;
    if (auto name = find_name(*active)) child_name = name;
  } else if (auto profiles = list_profiles(db); profiles && profiles->size() == 1) {
    auto s = load_profile_settings(db, profiles->front().id);
    if (!s) return std::unexpected(s.error());
    ps = *s;
    child_name = profiles->front().name;
  }

  Json r;
  r["dailyLimitMinutes"] = ps.daily_limit_minutes;
  r["warningMinutes"] = ps.warning_minutes;
  r["timeExpiredAction"] = ps.time_expired_action;
  r["hiddenMode"] = row->hidden_mode;
  r["language"] = row->language;
  r["onboardingCompleted"] = row->onboarding_completed;
  r["autoStart"] = row->auto_start;
  r["pauseRequiresPin"] = row->pause_requires_pin;
  r["autoStartTimer"] = row->auto_start_timer;
  r["childName"] = json_or_null(child_name);
  r["useWeeklySchedule"] = ps.use_weekly_schedule;
  r["autoLoginMode"] = row->auto_login_mode;
  r["autoLoginProfileId"] = json_or_null(row->auto_login_profile_id);
  r["lastActiveProfileId"] = json_or_null(row->last_active_profile_id);
  r["timeExpiredCountdownMinutes"] = ps.time_expired_countdown_minutes;
  r["showExpiredActionButtons"] = ps.show_expired_action_buttons;
  r["autoUpdate"] = row->auto_update;
  r["uninstallProtectionEnabled"] = row->uninstall_protection_enabled;
  return Json(r);
}

namespace {

template <typename T>
void overlay(T& target, const std::optional<T>& value) {
  if (value) target = *value;
}

// The submitted settings-row members, read and written back under one hold.
Status save_row_members(Database& db, const SettingsUpdate& u) {
  auto hold = db.lock();
  auto row = load_settings(db);
  if (!row) return std::unexpected(row.error());
  overlay(row->language, u.language);
  overlay(row->hidden_mode, u.hidden_mode);
  overlay(row->onboarding_completed, u.onboarding_completed);
  overlay(row->auto_start, u.auto_start);
  overlay(row->pause_requires_pin, u.pause_requires_pin);
  overlay(row->auto_start_timer, u.auto_start_timer);
  overlay(row->auto_login_mode, u.auto_login_mode);
  if (u.auto_login_profile_id) row->auto_login_profile_id = u.auto_login_profile_id;
  if (u.last_active_profile_id) row->last_active_profile_id = u.last_active_profile_id;
  overlay(row->auto_update, u.auto_update);
  overlay(row->uninstall_protection_enabled, u.uninstall_protection_enabled);
  return save_settings(db, *row);
}

// Two profiles of one name would lose one of them, with its history, to the start-up clean-up.
Status refuse_taken_name(Database& db, const std::string& profile, const std::string& name) {
  auto taken = profile_name_taken(db, name, profile);
  if (!taken) return std::unexpected(taken.error());
  if (*taken) return fail(kProfileNameTakenText);
  return {};
}

// The submitted members of the profile's settings, its schedule and its name.
Status save_profile_members(Database& db, const std::string& profile, const SettingsUpdate& u) {
  {
    auto hold = db.lock();
    auto ps = load_profile_settings(db, profile);
    if (!ps) return std::unexpected(ps.error());
    overlay(ps->daily_limit_minutes, u.daily_limit_minutes);
    overlay(ps->warning_minutes, u.warning_minutes);
    overlay(ps->time_expired_action, u.time_expired_action);
    overlay(ps->use_weekly_schedule, u.use_weekly_schedule);
    overlay(ps->time_expired_countdown_minutes, u.time_expired_countdown_minutes);
    overlay(ps->show_expired_action_buttons, u.show_expired_action_buttons);
    if (auto st = save_profile_settings(db, *ps); !st) return st;

    if (u.weekly_schedule) {
      for (const auto& e : *u.weekly_schedule) {
        if (auto st = save_weekly_schedule_day(db, profile, e.day_of_week, e.limit_minutes, e.enabled ? 1 : 0); !st) {
          return st;
        }
      }
    }
    if (ps->use_weekly_schedule) {
      // Only fill in around a schedule that could be read, so no stored weekday is overwritten.
      if (auto stored = load_weekly_schedule(db, profile)) {
        for (int32_t day = 0; day <= 6; ++day) {
          bool present = false;
          for (const auto& e : *stored) present = present || e.day_of_week == day;
          if (!present) (void)save_weekly_schedule_day(db, profile, day, 120, 1);
        }
      }
    }
  }
  if (u.child_name) {
    auto hold = db.lock();
    if (auto st = refuse_taken_name(db, profile, *u.child_name); !st) return st;
    (void)rename_profile(db, profile, *u.child_name);
  }
  return {};
}

void push_schedule(const SupabaseClient& client, Database& db, const std::string& profile) {
  auto schedule = load_weekly_schedule(db, profile);
  if (!schedule) return;
  auto sent = call_rpc_with_child_id(client, "device_update_weekly_schedule", Json{{"p_schedule", schedule_json(*schedule)}},
                                     profile);
  if (sent) log::info(log_target::kCommandsSettings, "[Settings] Weekly schedule pushed");
  else log::warn(log_target::kCommandsSettings, "[Settings] Weekly schedule push failed: {}", sent.error().display());
}

void push_settings(const SupabaseClient& client, const std::string& profile, const SettingsUpdate& u) {
  Json params = {
      {"p_hidden_mode", json_or_null(u.hidden_mode)},
      {"p_auto_start", json_or_null(u.auto_start)},
      {"p_pause_requires_pin", json_or_null(u.pause_requires_pin)},
      {"p_auto_start_timer", json_or_null(u.auto_start_timer)},
      {"p_auto_update", json_or_null(u.auto_update)},
      {"p_uninstall_protection_enabled", json_or_null(u.uninstall_protection_enabled)},
      {"p_daily_limit_minutes", json_or_null(u.daily_limit_minutes)},
      {"p_warning_minutes", json_or_null(u.warning_minutes)},
      {"p_time_expired_action", json_or_null(u.time_expired_action)},
      {"p_use_weekly_schedule", json_or_null(u.use_weekly_schedule)},
      {"p_time_expired_countdown_minutes", json_or_null(u.time_expired_countdown_minutes)},
      {"p_show_expired_action_buttons", json_or_null(u.show_expired_action_buttons)},
  };
  auto sent = call_rpc_with_child_id(client, "device_update_settings", std::move(params), profile);
  if (sent) log::info(log_target::kCommandsSettings, "[Settings] Settings pushed");
  else log::warn(log_target::kCommandsSettings, "[Settings] Settings push failed: {}", sent.error().display());
}

}  // namespace

Result<Json> update_settings(const AppHandle& app, AppState& state, const SettingsUpdate& u) {
  Database& db = *state.db;
  if (u.child_name) {
    if (trim_space(*u.child_name).empty()) return fail(kProfileNameBlankText);
    // Refused before anything is written; the rename checks again under its own hold.
    auto renamed = settings_profile(state);
    if (!renamed) return std::unexpected(renamed.error());
    if (*renamed) {
      if (auto st = refuse_taken_name(db, **renamed, *u.child_name); !st) return std::unexpected(st.error());
    }
  }
  if (auto st = save_row_members(db, u); !st) return std::unexpected(st.error());
  if (app.process->apply_dock_policy) app.process->apply_dock_policy(app);

  auto profile = settings_profile(state);
  if (!profile) return std::unexpected(profile.error());
  if (!*profile) return Json(nullptr);
  if (auto st = save_profile_members(db, **profile, u); !st) return std::unexpected(st.error());

  auto config = load_device_config(db);
  // A registration without its token still tries, and each push logs that it is not registered.
  if (!config || pairing_of(*config) == Pairing::NotRegistered || config->supabase_url.empty() ||
      config->supabase_anon_key.empty()) {
    return Json(nullptr);
  }
  const SupabaseClient client = backend_client(*config, app.process->transport_factory);
  if (u.weekly_schedule) push_schedule(client, db, **profile);
  if (u.has_pushed_member()) push_settings(client, **profile, u);
  if (u.child_name) (void)push_profiles(client, db);
  return Json(nullptr);
}

}  // namespace holvanta
