// The dispatcher's check of one call's JSON arguments against a command's row, and the rows'
// arguments as data for the page.
//
// `decode_args` walks the row's arguments in order and stops at the first failure:
//   "command {} missing required key {}"
//   "invalid args `{}` for command `{}`: {}"       (key, command, the mismatch)
//   "command {} expected a value for key {} but the IPC call used a bytes payload"
// `args` that is not a JSON object counts as an empty object. Keys the row does not list are
// ignored; an optional argument may be absent or null. Each argument's type checks its own value
// (`ArgType::check`). Once it has passed, a body's typed values are read from the same JSON without
// further checks (core/command_row.hpp).
//
// `command_map` is the table as the page's command types are generated from it: an array of
// {"name", "args": [{"key", "type", "optional", "record" (records only)}]}, in the table's order.
// Pure; thread-safe.
#pragma once

#include "core/command_spec.hpp"

namespace holvanta {

Status decode_args(const CommandSpec& spec, const Json& args, bool bytes_payload);

Json command_map(const std::vector<CommandSpec>& table);

}  // namespace holvanta
