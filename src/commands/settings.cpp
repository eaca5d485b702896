#include "commands/settings.hpp"

#include <nlohmann/json.hpp>

#include <fmt/core.h>

#include <limits>

#include "core/handle.hpp"
#include "commands/session.hpp"
#include "sync/cloud_calls.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "store/settings.hpp"
#include "sync/supabase_client.hpp"
#include "sync/transport.hpp"
#include "util/log.hpp"

namespace holvanta {

using nlohmann::json;

namespace {

std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case json::value_t::string: return fmt::format("string {}", v.dump());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "null";
  }
}

Error mismatch(const json& v, std::string_view expected) {
  return Error(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

// Reads member `key` into `out` unless it is absent or null.
Status read_member(const json& j, const char* key, std::optional<std::string>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string()) return std::unexpected(mismatch(*it, "a string"));
  out = it->get<std::string>();
  return {};
}

Status read_member(const json& j, const char* key, std::optional<bool>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_boolean()) return std::unexpected(mismatch(*it, "a boolean"));
  out = it->get<bool>();
  return {};
}

Status read_member(const json& j, const char* key, std::optional<int32_t>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  if (it->is_number_unsigned()) {
    const uint64_t u = it->get<uint64_t>();
    if (u > static_cast<uint64_t>(hi)) return fail(fmt::format("invalid value: integer `{}`, expected i32", u));
    out = static_cast<int32_t>(u);
    return {};
  }
  if (!it->is_number_integer()) return std::unexpected(mismatch(*it, "i32"));
  const int64_t v = it->get<int64_t>();
  if (v < lo || v > hi) return fail(fmt::format("invalid value: integer `{}`, expected i32", v));
  out = static_cast<int32_t>(v);
  return {};
}

Status read_member(const json& j, const char* key, std::optional<std::vector<WeeklyScheduleEntry>>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_array()) return std::unexpected(mismatch(*it, "a sequence"));
  std::vector<WeeklyScheduleEntry> entries;
  for (const auto& e : *it) {
    if (!e.is_object()) return std::unexpected(mismatch(e, "struct WeeklyScheduleEntry"));
    auto entry = weekly_schedule_entry_from_json(e);
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(*entry);
  }
  out = std::move(entries);
  return {};
}

json opt_json(const auto& v) { return v ? json(*v) : json(nullptr); }

json schedule_json(const std::vector<WeeklyScheduleEntry>& entries) {
  json out = json::array();
  for (const auto& e : entries) out.push_back(json(weekly_schedule_entry_to_json(e)));
  return out;
}

}  // namespace

bool SettingsUpdate::has_pushed_member() const {
  return hidden_mode || auto_start || pause_requires_pin || auto_start_timer || auto_update ||
         uninstall_protection_enabled || daily_limit_minutes || warning_minutes || time_expired_action ||
         use_weekly_schedule || time_expired_countdown_minutes || show_expired_action_buttons;
}

Result<SettingsUpdate> settings_update_from_json(const json& j) {
  if (!j.is_object()) return std::unexpected(mismatch(j, "struct SettingsUpdate"));
  SettingsUpdate u;
  Status st;
  auto read = [&](const char* key, auto& out) {
    if (st) st = read_member(j, key, out);
  };
  read("language", u.language);
  read("hiddenMode", u.hidden_mode);
  read("onboardingCompleted", u.onboarding_completed);
  read("autoStart", u.auto_start);
  read("pauseRequiresPin", u.pause_requires_pin);
  read("autoStartTimer", u.auto_start_timer);
  read("autoLoginMode", u.auto_login_mode);
  read("autoLoginProfileId", u.auto_login_profile_id);
  read("lastActiveProfileId", u.last_active_profile_id);
  read("autoUpdate", u.auto_update);
  read("uninstallProtectionEnabled", u.uninstall_protection_enabled);
  read("dailyLimitMinutes", u.daily_limit_minutes);
  read("warningMinutes", u.warning_minutes);
  read("timeExpiredAction", u.time_expired_action);
  read("useWeeklySchedule", u.use_weekly_schedule);
  read("timeExpiredCountdownMinutes", u.time_expired_countdown_minutes);
  read("showExpiredActionButtons", u.show_expired_action_buttons);
  read("weeklySchedule", u.weekly_schedule);
  read("childName", u.child_name);
  if (!st) return std::unexpected(st.error());
  return u;
}

Result<std::optional<std::string>> settings_profile(AppState& state) {
  if (auto active = state.active_profile_id->get()) return active;
  auto profiles = list_profiles(*state.db);
  if (!profiles) return std::unexpected(profiles.error());
  if (profiles->size() == 1) return std::optional<std::string>(profiles->front().id);
  return std::optional<std::string>();
}

Result<json> get_settings(AppState& state) {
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

  nlohmann::ordered_json r;
  r["dailyLimitMinutes"] = ps.daily_limit_minutes;
  r["warningMinutes"] = ps.warning_minutes;
  r["timeExpiredAction"] = ps.time_expired_action;
  r["hiddenMode"] = row->hidden_mode;
  r["language"] = row->language;
  r["onboardingCompleted"] = row->onboarding_completed;
  r["autoStart"] = row->auto_start;
  r["pauseRequiresPin"] = row->pause_requires_pin;
  r["autoStartTimer"] = row->auto_start_timer;
  r["childName"] = opt_json(child_name);
  r["useWeeklySchedule"] = ps.use_weekly_schedule;
  r["autoLoginMode"] = row->auto_login_mode;
  r["autoLoginProfileId"] = opt_json(row->auto_login_profile_id);
  r["lastActiveProfileId"] = opt_json(row->last_active_profile_id);
  r["timeExpiredCountdownMinutes"] = ps.time_expired_countdown_minutes;
  r["showExpiredActionButtons"] = ps.show_expired_action_buttons;
  r["autoUpdate"] = row->auto_update;
  r["uninstallProtectionEnabled"] = row->uninstall_protection_enabled;
  return json(r);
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
  auto sent = call_rpc_with_child_id(client, "device_update_weekly_schedule", json{{"p_schedule", schedule_json(*schedule)}},
                                     profile);
  if (sent) log::info(kSettingsLogTarget, "[Settings] Weekly schedule pushed");
  else log::warn(kSettingsLogTarget, "[Settings] Weekly schedule push failed: {}", sent.error().display());
}

void push_settings(const SupabaseClient& client, const std::string& profile, const SettingsUpdate& u) {
  json params = {
      {"p_hidden_mode", opt_json(u.hidden_mode)},
      {"p_auto_start", opt_json(u.auto_start)},
      {"p_pause_requires_pin", opt_json(u.pause_requires_pin)},
      {"p_auto_start_timer", opt_json(u.auto_start_timer)},
      {"p_auto_update", opt_json(u.auto_update)},
      {"p_uninstall_protection_enabled", opt_json(u.uninstall_protection_enabled)},
      {"p_daily_limit_minutes", opt_json(u.daily_limit_minutes)},
      {"p_warning_minutes", opt_json(u.warning_minutes)},
      {"p_time_expired_action", opt_json(u.time_expired_action)},
      {"p_use_weekly_schedule", opt_json(u.use_weekly_schedule)},
      {"p_time_expired_countdown_minutes", opt_json(u.time_expired_countdown_minutes)},
      {"p_show_expired_action_buttons", opt_json(u.show_expired_action_buttons)},
  };
  auto sent = call_rpc_with_child_id(client, "device_update_settings", std::move(params), profile);
  if (sent) log::info(kSettingsLogTarget, "[Settings] Settings pushed");
  else log::warn(kSettingsLogTarget, "[Settings] Settings push failed: {}", sent.error().display());
}

}  // namespace

Result<json> update_settings(const AppHandle& app, AppState& state, const SettingsUpdate& u) {
  Database& db = *state.db;
  if (u.child_name) {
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
  if (!*profile) return json(nullptr);
  if (auto st = save_profile_members(db, **profile, u); !st) return std::unexpected(st.error());

  auto config = load_device_config(db);
  if (!config || !config->is_registered || config->supabase_url.empty() || config->supabase_anon_key.empty()) {
    return json(nullptr);
  }
  const SupabaseClient client = client_from_config(*config, new_transport(app.process->transport_factory));
  if (u.weekly_schedule) push_schedule(client, db, **profile);
  if (u.has_pushed_member()) push_settings(client, **profile, u);
  if (u.child_name) (void)push_profiles(client, db);
  return json(nullptr);
}

}  // namespace holvanta
