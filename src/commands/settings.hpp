// The device settings as one flat object: the settings row, the settings profile's settings and
// weekly schedule, and that profile's name.
//
// The settings profile is the active profile; when none is active, the only profile when exactly
// one exists; otherwise there is none.
//
// - `get_settings`: the 18-key reply; profile-side failures fall back to the defaults.
// - `update_settings`: writes each submitted member where it belongs (whole-row writes under one
//   hold of the database lock, so a concurrent writer's change is not lost), re-applies the Dock
//   policy and, on a paired device, pushes the settings and the weekly schedule, awaited in turn;
//   push failures are logged as warnings ("[Settings] ..."), never answered. A new name is stored
//   without the white space around it, as `create_profile` stores one; a blank one or one another
//   profile has is refused before anything is written, and a rename the store refuses is answered.
// Errors: the store's text. `update_settings` runs as a task and never holds a lock across a push.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/profiles.hpp"
#include "util/error.hpp"
#include "util/json_fwd.hpp"
#include "util/json_record.hpp"
#include "util/wire.hpp"

namespace holvanta {

struct AppHandle;
class AppState;
// The argument "settings" of update_settings: every member optional; absent or null leaves the
// target unchanged.
struct SettingsUpdate {
  std::optional<std::string> language;
  std::optional<bool> hidden_mode;
  std::optional<bool> onboarding_completed;
  std::optional<bool> auto_start;
  std::optional<bool> pause_requires_pin;
  std::optional<bool> auto_start_timer;
  std::optional<std::string> auto_login_mode;
  std::optional<std::string> auto_login_profile_id;
  std::optional<std::string> last_active_profile_id;
  std::optional<bool> auto_update;
  std::optional<bool> uninstall_protection_enabled;
  std::optional<int32_t> daily_limit_minutes;
  std::optional<int32_t> warning_minutes;
  std::optional<std::string> time_expired_action;
  std::optional<bool> use_weekly_schedule;
  std::optional<int32_t> time_expired_countdown_minutes;
  std::optional<bool> show_expired_action_buttons;
  std::optional<std::vector<WeeklyScheduleEntry>> weekly_schedule;
  std::optional<std::string> child_name;

  // Whether a member with a backend parameter was submitted (the settings push runs then).
  bool has_pushed_member() const;
};

// Decodes the JSON object with the strict reader of util/json.hpp (its wording for a value of the
// wrong type, a 32-bit overflow or a weekly entry's missing field). Other members are ignored.
Result<SettingsUpdate> settings_update_from_json(const Json& j);

// Every key may be left out or null (the members' table in commands/settings.cpp).
template <>
struct Wire<SettingsUpdate> {
  static Json type(WireRecords& records);
  static Json write(const SettingsUpdate& update);
};

template <>
struct JsonRecord<SettingsUpdate> {
  static constexpr std::string_view name = "SettingsUpdate";
  static Result<SettingsUpdate> decode(const Json& j) { return settings_update_from_json(j); }
};

// The active profile, else the only profile; none otherwise. Fails only when the profile list has
// to be read and cannot be.
Result<std::optional<std::string>> settings_profile(AppState& state);

// The reply of `get_settings`, "SettingsRecord" to the page: the 18 keys of the members' table in
// commands/settings.cpp, in their reply order.
struct SettingsReply {
  Json object;
};

template <>
struct Wire<SettingsReply> {
  static Json type(WireRecords& records);
  static Json write(const SettingsReply& reply) { return reply.object; }
};

Result<Json> get_settings(AppState& state);
Result<Json> update_settings(const AppHandle& app, AppState& state, const SettingsUpdate& update);

}  // namespace holvanta
