// A command of the web interface as data: its name, where it runs, which values the dispatcher
// injects, its JSON arguments in the order the body reads them, and its body.
//
// The rows themselves live in the application's table (src/app/command_table.cpp), made from typed
// bodies by `row<body>(...)` (core/command_row.hpp); this header is the shape they share.
#pragma once

#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;
struct CommandSpec;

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

// Runs the typed body of a row on arguments that `decode_args` has accepted: supplies the
// injected values from the handle, reads each JSON argument by its key in the row, and calls it.
using CommandBody = Result<Json> (*)(const AppHandle& app, const Json& args, const CommandSpec& spec);

struct CommandSpec {
  std::string_view name;
  Runs runs = Runs::Main;
  unsigned inject = kInjectNone;
  std::vector<ArgSpec> args;
  CommandBody body = nullptr;
};

}  // namespace holvanta
