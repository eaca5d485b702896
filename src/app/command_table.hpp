// The command set as data: the 92 rows of src/app/command_table.cpp (how to plug in a body is said
// at the top of that file). The dispatcher (src/app/dispatcher.hpp) reads the table; a test walks it.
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
