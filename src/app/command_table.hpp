// The command set as data.
//
// One `CommandSpec` row per command of the web interface: its name, where it runs (inline on the
// main thread, or as a task on the async runtime), which values the dispatcher injects (the
// application handle, "state", "monitor"), its JSON arguments in the order the body reads them, and
// its body. The dispatcher (src/app/dispatcher.hpp) reads the table; a test walks it.
//
// Plugging a body in: write it as a plain function
//     Result<Json> add_time(const CommandCall& call);      // in src/commands/<area>.hpp
// (read the injected values and the decoded arguments through `call`, see command_call.hpp; answer
// the reply value, `Json()` for null, or the error whose message is the reply's error text), include
// its header in src/app/command_table.cpp and put the function in the row's `body` field in place of
// `nullptr`: one line per command. A row whose body is still `nullptr` answers
// "Command {} not found" exactly like a name outside the table.
#pragma once

#include <string_view>
#include <vector>

#include "core/command_spec.hpp"

namespace holvanta {

// The 92 commands, in alphabetical order. Built once; never changes afterwards.
const std::vector<CommandSpec>& command_table();

// The row with exactly this name (case and blanks matter), or null.
const CommandSpec* find_command(std::string_view name);

}  // namespace holvanta
