// A command run the way the dispatcher runs it: its row found by name, its arguments decoded, its
// body called with the application's handle.
#pragma once

#include <string>

#include "app/command_table.hpp"
#include "core/command_args.hpp"
#include "util/json.hpp"

namespace holvanta::testing {

inline Result<Json> run_command(const AppHandle& app, const char* name, const Json& args = Json::object()) {
  const CommandSpec* spec = find_command(name);
  if (!spec || !spec->body) return fail(std::string("Command ") + name + " not found");
  HV_CHECK(decode_args(*spec, args, false));
  auto reply = spec->body(app, args, *spec);
  // A reply is what the command map says the page receives.
  if (reply) {
    WireRecords records;
    const Json type = spec->reply(records);
    if (auto fits = wire_conforms(*reply, type, records); !fits) {
      return fail(std::string(name) + " answered outside its type: " + fits.error().message);
    }
  }
  return reply;
}

}  // namespace holvanta::testing
