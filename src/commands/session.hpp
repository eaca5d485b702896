// Profiles and profile login, and the per-profile settings commands.
//
// Logging in makes a profile the active profile of `AppState` (the one every timer, budget and
// request command works on), attributes later activity to it, remembers it in the settings row
// and, on a paired device, in the registration. Logging out closes its usage, clears the active
// profile and tells the parent. Deleting the active profile ends its login the same way, without
// the notification. A profile's name is stored without white space around it; a name that is
// blank, or that an existing profile has exactly, is refused.
//
// Errors: the store's text; "poisoned lock: another task failed inside" is never produced here
// (locks release on unwind); `create_profile` answers "profile_name_blank" for a name of white space
// only, "profile_name_taken" for a duplicate name and
// the random source's error when no id can be made (nothing is written in both cases).
// All run as tasks; they take the active-profile lock only to copy or set the id, never across a
// store call, except `get_active_profile`, which holds it while it lists (lock order: active
// profile, then database). Messages go straight to standard output ("[Session] ...").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;
class AppState;
class ActivityMonitor;
struct ProfileSettings;

inline constexpr const char* kProfileNameTakenText = "profile_name_taken";
inline constexpr const char* kProfileNameBlankText = "profile_name_blank";

Result<Json> get_profiles(AppState& state);
Result<Json> get_active_profile(AppState& state);
Result<Json> create_profile(AppState& state, std::string_view name, const std::optional<std::string>& avatar_url);
Result<Json> delete_profile(const AppHandle& app, AppState& state, std::string_view profile_id);
// `pin` is accepted and never read: a profile has no PIN of its own.
Result<Json> login_profile(const AppHandle& app, AppState& state, ActivityMonitor& monitor, std::string_view profile_id,
                           const std::optional<std::string>& pin);
// Ends the login of `profile_id` when it is the active profile, as deleting it does: its usage is
// closed, no profile is active and activity is no longer attributed to it. No notification.
void end_login_if_active(const AppHandle& app, const std::string& profile_id);

Result<Json> logout_profile(const AppHandle& app, AppState& state, ActivityMonitor& monitor);

Result<Json> get_profile_settings(AppState& state, std::string_view profile_id);
Result<Json> update_profile_settings(AppState& state, const ProfileSettings& settings);

// Ends the login of `profile_id`: closes its usage (a failure is printed with `warning`), clears
// the active profile when it is still that one and stops attributing activity to it.
void end_login(const AppHandle& app, const std::string& profile_id, std::string_view warning);

// A version 4 UUID from 16 bytes of the operating system's random source, lower-case hyphenated.
Result<std::string> random_uuid_v4();

}  // namespace holvanta
