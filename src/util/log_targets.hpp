// The targets of the program's log lines, one per component, as they appear in every line's
// "[target]" field. Each is written here once; call sites name the constant.
#pragma once

namespace holvanta::log_target {

// The program as a whole: lines of no one component (a task that failed, the start-up repair).
inline constexpr char kLib[] = "holvanta_lib";
inline constexpr char kActivity[] = "holvanta_lib::activity";
inline constexpr char kAppsKill[] = "holvanta_lib::apps::kill";
inline constexpr char kAssets[] = "holvanta_lib::assets";
inline constexpr char kAutoUpdate[] = "holvanta_lib::auto_update";
inline constexpr char kCommandsAuth[] = "holvanta_lib::commands::auth";
inline constexpr char kCommandsFeedback[] = "holvanta_lib::commands::feedback";
inline constexpr char kCommandsLock[] = "holvanta_lib::commands::lock";
inline constexpr char kCommandsMessages[] = "holvanta_lib::commands::messages";
inline constexpr char kCommandsRequests[] = "holvanta_lib::commands::requests";
inline constexpr char kCommandsSettings[] = "holvanta_lib::commands::settings";
inline constexpr char kCommandsSupabase[] = "holvanta_lib::commands::supabase";
inline constexpr char kCommandsTimer[] = "holvanta_lib::commands::timer";
inline constexpr char kDockMacos[] = "holvanta_lib::dock::macos";
inline constexpr char kEyeBreak[] = "holvanta_lib::eye_break";
inline constexpr char kIdleIndicator[] = "holvanta_lib::idle::indicator";
inline constexpr char kOffTimer[] = "holvanta_lib::off_timer";
inline constexpr char kPlatform[] = "holvanta_lib::platform";
inline constexpr char kRealtime[] = "holvanta_lib::realtime";
inline constexpr char kSession[] = "holvanta_lib::session";
inline constexpr char kSessionGuard[] = "holvanta_lib::session_guard";
inline constexpr char kShell[] = "holvanta_lib::shell";
inline constexpr char kSites[] = "holvanta_lib::sites";
inline constexpr char kStorageDatabase[] = "holvanta_lib::storage::database";
inline constexpr char kSupabaseClient[] = "holvanta_lib::supabase::client";
inline constexpr char kSupabaseSync[] = "holvanta_lib::supabase::sync";
inline constexpr char kSyncScheduler[] = "holvanta_lib::sync_scheduler";

}  // namespace holvanta::log_target
