#include "commands/settings.hpp"

#include <fmt/core.h>

#include <array>
#include <tuple>
#include <type_traits>
#include <utility>

#include "commands/session.hpp"
#include "core/handle.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "store/settings.hpp"
#include "sync/cloud_calls.hpp"
#include "sync/supabase_client.hpp"
#include "sync/sync_service.hpp"
#include "sync/transport.hpp"
#include "util/field_table.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/text.hpp"

namespace holvanta {

namespace {

// Targets of the two members that their own steps write.
struct ToScheduleRows {};
struct ToProfileName {};

constexpr std::string_view kNotPushed;
constexpr int kNotInReply = -1;

// One member of `SettingsUpdate`: its key; where it is written (a member of the settings row or of
// the profile's settings, which `get_settings` also reads back, or a target tag); the parameter
// that carries it in the settings push; its place in the `get_settings` reply.
template <typename Member, typename Target>
struct SettingsMember {
  constexpr SettingsMember(std::string_view json_key, Member SettingsUpdate::*field, Target written_to,
                           std::string_view push_param, int reply_place)
      : key(json_key), member(field), target(written_to), pushed_as(push_param), reply_at(reply_place) {}

  std::string_view key;
  Member SettingsUpdate::*member;
  Target target;
  std::string_view pushed_as;
  int reply_at;
};

// In decoding order, which is also the order of the push's parameters.
constexpr auto kSettingsMembers = std::tuple{
    SettingsMember{"language", &SettingsUpdate::language, &SettingsRow::language, kNotPushed, 4},
    SettingsMember{"hiddenMode", &SettingsUpdate::hidden_mode, &SettingsRow::hidden_mode, "p_hidden_mode", 3},
    SettingsMember{"onboardingCompleted", &SettingsUpdate::onboarding_completed, &SettingsRow::onboarding_completed,
                   kNotPushed, 5},
    SettingsMember{"autoStart", &SettingsUpdate::auto_start, &SettingsRow::auto_start, "p_auto_start", 6},
    SettingsMember{"pauseRequiresPin", &SettingsUpdate::pause_requires_pin, &SettingsRow::pause_requires_pin,
                   "p_pause_requires_pin", 7},
    SettingsMember{"autoStartTimer", &SettingsUpdate::auto_start_timer, &SettingsRow::auto_start_timer,
                   "p_auto_start_timer", 8},
    SettingsMember{"autoLoginMode", &SettingsUpdate::auto_login_mode, &SettingsRow::auto_login_mode, kNotPushed, 11},
    SettingsMember{"autoLoginProfileId", &SettingsUpdate::auto_login_profile_id, &SettingsRow::auto_login_profile_id,
                   kNotPushed, 12},
    SettingsMember{"lastActiveProfileId", &SettingsUpdate::last_active_profile_id, &SettingsRow::last_active_profile_id,
                   kNotPushed, 13},
    SettingsMember{"autoUpdate", &SettingsUpdate::auto_update, &SettingsRow::auto_update, "p_auto_update", 16},
    SettingsMember{"uninstallProtectionEnabled", &SettingsUpdate::uninstall_protection_enabled,
                   &SettingsRow::uninstall_protection_enabled, "p_uninstall_protection_enabled", 17},
    SettingsMember{"dailyLimitMinutes", &SettingsUpdate::daily_limit_minutes, &ProfileSettings::daily_limit_minutes,
                   "p_daily_limit_minutes", 0},
    SettingsMember{"warningMinutes", &SettingsUpdate::warning_minutes, &ProfileSettings::warning_minutes,
                   "p_warning_minutes", 1},
    SettingsMember{"timeExpiredAction", &SettingsUpdate::time_expired_action, &ProfileSettings::time_expired_action,
                   "p_time_expired_action", 2},
    SettingsMember{"useWeeklySchedule", &SettingsUpdate::use_weekly_schedule, &ProfileSettings::use_weekly_schedule,
                   "p_use_weekly_schedule", 10},
    SettingsMember{"timeExpiredCountdownMinutes", &SettingsUpdate::time_expired_countdown_minutes,
                   &ProfileSettings::time_expired_countdown_minutes, "p_time_expired_countdown_minutes", 14},
    SettingsMember{"showExpiredActionButtons", &SettingsUpdate::show_expired_action_buttons,
                   &ProfileSettings::show_expired_action_buttons, "p_show_expired_action_buttons", 15},
    SettingsMember{"weeklySchedule", &SettingsUpdate::weekly_schedule, ToScheduleRows{}, kNotPushed, kNotInReply},
    SettingsMember{"childName", &SettingsUpdate::child_name, ToProfileName{}, kNotPushed, 9},
};

constexpr size_t kReplySize = [] {
  size_t n = 0;
  for_each_field(kSettingsMembers, [&](const auto& f) { n += f.reply_at != kNotInReply ? 1 : 0; });
  return n;
}();

// Each place of the reply is taken once.
static_assert([] {
  std::array<bool, kReplySize> taken{};
  bool ok = true;
  for_each_field(kSettingsMembers, [&](const auto& f) {
    if (f.reply_at == kNotInReply) return;
    const auto at = static_cast<size_t>(f.reply_at);
    ok = ok && at < kReplySize && !taken[at];
    if (at < kReplySize) taken[at] = true;
  });
  return ok;
}());

// Whether the member's target is a member of `Target` (a record) or is `Target` itself (a tag).
template <typename Target, typename Field>
constexpr bool kWritesTo =
    std::is_same_v<decltype(Field::target), Target> || std::is_same_v<member_class_t<decltype(Field::target)>, Target>;

// The submitted members that live in `record` (the settings row or the profile's settings).
template <typename Record>
void overlay_submitted(Record& record, const SettingsUpdate& u) {
  for_each_field(kSettingsMembers, [&](const auto& f) {
    if constexpr (kWritesTo<Record, std::remove_cvref_t<decltype(f)>>) {
      if (const auto& value = u.*f.member) record.*f.target = *value;
    }
  });
}

Json schedule_json(const std::vector<WeeklyScheduleEntry>& entries) {
  Json out = Json::array();
  for (const auto& e : entries) out.push_back(Json(weekly_schedule_entry_to_json(e)));
  return out;
}

}  // namespace

bool SettingsUpdate::has_pushed_member() const {
  bool pushed = false;
  for_each_field(kSettingsMembers,
                 [&](const auto& f) { pushed = pushed || (!f.pushed_as.empty() && (this->*f.member).has_value()); });
  return pushed;
}

Result<SettingsUpdate> settings_update_from_json(const Json& j) {
  SettingsUpdate u;
  JsonObjectReader r(j, "SettingsUpdate");
  for_each_field(kSettingsMembers, [&](const auto& f) {
    if constexpr (kWritesTo<ToScheduleRows, std::remove_cvref_t<decltype(f)>>) {
      r.optional_list(f.key, u.*f.member, weekly_schedule_entry_from_json);
    } else {
      r.optional(f.key, u.*f.member);
    }
  });
  HV_CHECK(r.status());
  return u;
}

Json Wire<SettingsUpdate>::type(WireRecords& records) {
  return define_wire_record(records, JsonRecord<SettingsUpdate>::name, [](WireRecords& defs) {
    Json list = Json::array();
    for_each_field(kSettingsMembers, [&](const auto& f) {
      using Member = std::remove_cvref_t<decltype(SettingsUpdate{}.*f.member)>;
      list.push_back(wire_field_entry(f.key, Wire<Member>::type(defs), true));
    });
    return list;
  });
}

Json Wire<SettingsUpdate>::write(const SettingsUpdate& update) {
  Json j = Json::object();
  for_each_field(kSettingsMembers, [&](const auto& f) {
    using Member = std::remove_cvref_t<decltype(update.*f.member)>;
    if (update.*f.member) j[f.key] = Wire<Member>::write(update.*f.member);
  });
  return j;
}

Json Wire<SettingsReply>::type(WireRecords& records) {
  return define_wire_record(records, "SettingsRecord", [](WireRecords& defs) {
    std::array<Json, kReplySize> fields;
    for_each_field(kSettingsMembers, [&](const auto& f) {
      using Field = std::remove_cvref_t<decltype(f)>;
      if (f.reply_at == kNotInReply) return;
      Json type;
      if constexpr (kWritesTo<SettingsRow, Field>) {
        type = Wire<std::remove_cvref_t<decltype(SettingsRow{}.*f.target)>>::type(defs);
      } else if constexpr (kWritesTo<ProfileSettings, Field>) {
        type = Wire<std::remove_cvref_t<decltype(ProfileSettings{}.*f.target)>>::type(defs);
      } else if constexpr (kWritesTo<ToProfileName, Field>) {
        type = Wire<std::optional<std::string>>::type(defs);
      }
      fields[static_cast<size_t>(f.reply_at)] = wire_field_entry(f.key, std::move(type), false);
    });
    Json list = Json::array();
    for (auto& field : fields) list.push_back(std::move(field));
    return list;
  });
}

Result<std::optional<std::string>> settings_profile(AppState& state) {
  if (auto active = state.active_profile_id->get()) return active;
  HV_ASSIGN(auto profiles, list_profiles(*state.db));
  if (profiles.size() == 1) return std::optional<std::string>(profiles.front().id);
  return std::optional<std::string>();
}

Result<Json> get_settings(AppState& state) {
  Database& db = *state.db;
  HV_ASSIGN(auto row, load_settings(db));

  ProfileSettings ps;  // the defaults of the reply table
  std::optional<std::string> child_name = row.device_name;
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
    HV_ASSIGN(ps, load_profile_settings(db, *active));
    if (auto name = find_name(*active)) child_name = name;
  } else if (auto profiles = list_profiles(db); profiles && profiles->size() == 1) {
    HV_ASSIGN(ps, load_profile_settings(db, profiles->front().id));
    child_name = profiles->front().name;
  }

  std::array<std::pair<std::string_view, Json>, kReplySize> reply;
  for_each_field(kSettingsMembers, [&](const auto& f) {
    using Field = std::remove_cvref_t<decltype(f)>;
    if (f.reply_at == kNotInReply) return;
    auto& [key, value] = reply[static_cast<size_t>(f.reply_at)];
    key = f.key;
    if constexpr (kWritesTo<SettingsRow, Field>) {
      value = json_or_null(row.*f.target);
    } else if constexpr (kWritesTo<ProfileSettings, Field>) {
      value = json_or_null(ps.*f.target);
    } else if constexpr (kWritesTo<ToProfileName, Field>) {
      value = json_or_null(child_name);
    }
  });
  Json r;
  for (auto& [key, value] : reply) r[key] = std::move(value);
  return Json(r);
}

namespace {

// The submitted settings-row members, read and written back under one hold.
Status save_row_members(Database& db, const SettingsUpdate& u) {
  HV_CHECK(update_settings_row(db, [&](SettingsRow& row) { overlay_submitted(row, u); }));
  return {};
}

// Two profiles of one name would lose one of them, with its history, to the start-up clean-up.
Status refuse_taken_name(Database& db, const std::string& profile, const std::string& name) {
  HV_ASSIGN(auto taken, profile_name_taken(db, name, profile));
  if (taken) return fail(kProfileNameTakenText);
  return {};
}

// The submitted members of the profile's settings, its schedule and its name.
Status save_profile_members(Database& db, const std::string& profile, const SettingsUpdate& u) {
  HV_CHECK(update_profile_settings_row(db, profile, [&](ProfileSettings& ps) -> Status {
    overlay_submitted(ps, u);
    if (u.weekly_schedule) {
      for (const auto& e : *u.weekly_schedule) {
        HV_CHECK(save_weekly_schedule_day(db, profile, e.day_of_week, e.limit_minutes, e.enabled ? 1 : 0));
      }
    }
    if (ps.use_weekly_schedule) {
      // Only fill in around a schedule that could be read, so no stored weekday is overwritten.
      if (auto stored = load_weekly_schedule(db, profile)) {
        for (int32_t day = 0; day <= 6; ++day) {
          bool present = false;
          for (const auto& e : *stored) present = present || e.day_of_week == day;
          if (!present) (void)save_weekly_schedule_day(db, profile, day, 120, 1);
        }
      }
    }
    return {};
  }));
  if (u.child_name) {
    HV_ASSIGN(bool renamed, rename_profile_unless_taken(db, profile, *u.child_name));
    if (!renamed) return fail(kProfileNameTakenText);
  }
  return {};
}

void push_schedule(const SupabaseClient& client, Database& db, const std::string& profile) {
  auto schedule = load_weekly_schedule(db, profile);
  if (!schedule) return;
  auto sent = call_rpc_with_child_id(client, "device_update_weekly_schedule",
                                     Json{{"p_schedule", schedule_json(*schedule)}}, profile);
  if (sent)
    log::info(log_target::kCommandsSettings, "[Settings] Weekly schedule pushed");
  else
    log::warn(log_target::kCommandsSettings, "[Settings] Weekly schedule push failed: {}", sent.error().display());
}

void push_settings(const SupabaseClient& client, const std::string& profile, const SettingsUpdate& u) {
  Json params = Json::object();
  for_each_field(kSettingsMembers, [&](const auto& f) {
    using Field = std::remove_cvref_t<decltype(f)>;
    if constexpr (kWritesTo<SettingsRow, Field> || kWritesTo<ProfileSettings, Field>) {
      if (!f.pushed_as.empty()) params[f.pushed_as] = json_or_null(u.*f.member);
    }
  });
  auto sent = call_rpc_with_child_id(client, "device_update_settings", std::move(params), profile);
  if (sent)
    log::info(log_target::kCommandsSettings, "[Settings] Settings pushed");
  else
    log::warn(log_target::kCommandsSettings, "[Settings] Settings push failed: {}", sent.error().display());
}

}  // namespace

Result<Json> update_settings(const AppHandle& app, AppState& state, const SettingsUpdate& given) {
  Database& db = *state.db;
  // A name is stored as `create_profile` stores it, without the white space around it.
  SettingsUpdate u = given;
  if (u.child_name) u.child_name = std::string(trim_space(*u.child_name));
  if (u.child_name) {
    if (u.child_name->empty()) return fail(kProfileNameBlankText);
    // Refused before anything is written; the rename checks again under its own hold.
    HV_ASSIGN(auto renamed, settings_profile(state));
    if (renamed) {
      HV_CHECK(refuse_taken_name(db, *renamed, *u.child_name));
    }
  }
  HV_CHECK(save_row_members(db, u));
  if (app.process->apply_dock_policy) app.process->apply_dock_policy(app);

  HV_ASSIGN(auto profile, settings_profile(state));
  if (!profile) return Json(nullptr);
  HV_CHECK(save_profile_members(db, *profile, u));

  auto config = load_device_config(db);
  // A registration without its token still tries, and each push logs that it is not registered.
  if (!config || pairing_of(*config) == Pairing::NotRegistered || config->supabase_url.empty() ||
      config->supabase_anon_key.empty()) {
    return Json(nullptr);
  }
  const SupabaseClient client = backend_client(*config, app.process->transport_factory);
  if (u.weekly_schedule) push_schedule(client, db, *profile);
  if (u.has_pushed_member()) push_settings(client, *profile, u);
  if (u.child_name) (void)push_profiles(client, db);
  return Json(nullptr);
}

}  // namespace holvanta
