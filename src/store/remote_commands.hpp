// The parent's remote commands this device has taken on (`executed_remote_commands`).
//
// A command id is recorded before the command is carried out, so a fetch that hands the same
// command out again (its report was lost or abandoned) never runs it a second time; the status
// recorded after it ran is what gets reported again. Records older than `kRemoteCommandMemory` are
// dropped by `prune_remote_commands`; the backend hands out only fresh commands. One statement per
// lock hold.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "store/database.hpp"
#include "util/clock.hpp"

namespace holvanta {

inline constexpr std::chrono::hours kRemoteCommandMemory{24 * 30};

struct TakenCommand {
  bool first_time = false;            // recorded now: carry it out
  std::optional<std::string> status;  // otherwise: the status recorded before (none: it never finished)
};

Result<TakenCommand> take_remote_command(Database& db, const Clock& clock, std::string_view id);
Status record_remote_command_status(Database& db, std::string_view id, std::string_view status);
// Rows deleted.
Result<int64_t> prune_remote_commands(Database& db, const Clock& clock);

}  // namespace holvanta
