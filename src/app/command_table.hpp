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

#include <nlohmann/json_fwd.hpp>

#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace holvanta {

using Json = nlohmann::json;
class CommandCall;

enum class Runs { Main, Task };

// Values the dispatcher supplies; never part of the JSON arguments.
enum InjectBits : unsigned {
  kInjectNone = 0,
  kInjectHandle = 1u << 0,
  kInjectState = 1u << 1,
  kInjectMonitor = 1u << 2,
};

// Argument types as the JSON must carry them.
enum class ArgType {
  Text,        // a string; required
  OptText,     // a string; absent or null: none
  Bool,        // true or false; required
  OptBool,     // true or false; absent or null: none
  I32,         // an integer within the signed 32-bit range; required
  I64,         // an integer within the signed 64-bit range (no fraction); required
  OptI16,      // an integer within the signed 16-bit range; absent or null: none
  Real,        // any JSON number; required
  Record,      // a JSON object with the record's own keys; required
  RecordList,  // a JSON array of such objects; required
};

// A record's own check of one JSON object: answers the JSON reader's description of the first
// mismatch (e.g. "missing field `code`"), or success.
using RecordCheck = Status (*)(const Json& object);

struct ArgSpec {
  std::string_view key;           // the camelCase key of the JSON object
  ArgType type = ArgType::Text;
  std::string_view record = {};   // Record/RecordList: the record type's name, for error texts
  RecordCheck check = nullptr;    // Record/RecordList: optional deeper check of each object
};

using CommandBody = Result<Json> (*)(const CommandCall& call);

struct CommandSpec {
  std::string_view name;
  Runs runs = Runs::Main;
  unsigned inject = kInjectNone;
  std::vector<ArgSpec> args;
  CommandBody body = nullptr;  // nullptr: not built yet
};

// The 92 commands, in alphabetical order. Built once; never changes afterwards.
const std::vector<CommandSpec>& command_table();

// The row with exactly this name (case and blanks matter), or null.
const CommandSpec* find_command(std::string_view name);

}  // namespace holvanta
