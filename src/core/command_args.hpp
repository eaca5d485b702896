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
// `command_map` is the contract with the page, as its types are generated from it
// (web/scripts/command-map.mjs):
//   {"commands": [{"name", "args": [{"key", "type", "optional"}], "reply"}]   in the table's order,
//    "events": [{"name", "payload"}], "records": {name: {"fields": [...]}}, "mainWindowUrl"}
// where every "type", "reply" and "payload" is a description of util/wire.hpp and "records" holds
// every record they name, and "mainWindowUrl" is the page window "main" first loads. Pure;
// thread-safe.
#pragma once

#include "core/command_spec.hpp"

namespace holvanta {

Status decode_args(const CommandSpec& spec, const Json& args, bool bytes_payload);

// An event of the page's contract: its name and the description of its payload.
struct EventSpec {
  std::string_view name;
  Json (*payload)(WireRecords& records) = nullptr;
};

template <typename Payload>
EventSpec event_spec(const WireEvent<Payload>& event) {
  return EventSpec{event.name, &wire_type<Payload>};
}

Json command_map(const std::vector<CommandSpec>& table, const std::vector<EventSpec>& events,
                 std::string_view main_window_url);

// The records that the table's arguments and replies name, described.
WireRecords command_records(const std::vector<CommandSpec>& table);

}  // namespace holvanta
