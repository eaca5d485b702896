// The parent's remote commands: the sync step of the commands job (0x004) and of the sync commands.
//
// `run_remote_commands` fetches the device's queue ("device_get_pending_commands"; a failure prints
// "[Remote Command] Fetch failed: {}" and ends the step), reads every usable row (an object whose
// "id" and "command" are non-empty strings; others are dropped silently), prints each as received,
// then carries them out one after another in reply order and reports each ("executed" or "failed",
// "device_mark_command_executed"; the report's outcome is ignored).
//
// Each command id is recorded in the store before the command is carried out. A command that a
// later fetch hands out again (its report was lost) is not carried out again: its recorded status
// is reported again ("failed" when it never finished). When the id cannot be recorded the command
// is not carried out and not reported, so the backend offers it again.
//
// Kinds: "logout" and "shutdown" are reported "executed" first (that report waits at most 3 s),
// then the session request goes to the platform; "start_timer"/"stop_timer" run the timer
// ("remote-timer-state-applied" and "executed" once it changed) and push the day at once (a failed
// push is logged, the command stays "executed"); "kill_process" kills what its
// `KillSpec` payload names (an unreadable payload is an empty spec) and is "executed" only when a
// process died; "apply_restrictions" fetches the active profile's rules and installs them
// ("remote-apply-restrictions"); "refresh_running_apps" emits "remote-refresh-running";
// "refresh_installed_apps" scans and upserts the installed applications ("remote-refresh-apps").
// A row nested too deep to read (its id still readable) is recorded and reported "failed".
// Any other name (case matters) is "failed" and changes nothing.
// No lock is held across a request. Runs on the sync pass's thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "monitor/kill.hpp"
#include "sync/supabase_client.hpp"
#include "util/json.hpp"

namespace holvanta {

struct AppHandle;

inline constexpr std::chrono::milliseconds kSessionReportLimit{3000};

struct RemoteCommand {
  std::string id;
  std::string command;
  Json payload;             // null when missing
  bool unreadable = false;  // the row nests too deep to be read: recorded and reported "failed", never run
};

// The usable rows of the pending-commands reply, in order.
std::vector<RemoteCommand> read_remote_commands(const std::vector<JsonRow>& rows);
// An object with optional `pid`, `app_id`, `process_name`, or an array of those three; anything
// else (a wrong type, another length) is the empty spec.
KillSpec kill_spec_from_payload(const Json& payload);

SbResult<void> mark_command_executed(const SupabaseClient& client, std::string_view id, std::string_view status);
void run_remote_commands(const SyncService& service, const AppHandle& app);

}  // namespace holvanta
