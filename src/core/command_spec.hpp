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
#include "util/wire.hpp"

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

// One type of JSON argument, described once (core/command_row.hpp gives each parameter type of a
// body its own): its name ("string", "i32", "record", ...), whether the key may be absent or null
// (the body then gets none), and its check of a present, non-null value, which answers the JSON
// reader's description of the first mismatch (e.g. "invalid type: string \"5\", expected i32"). A
// record's type also names the record. `wire` describes the value for the page (util/wire.hpp).
struct ArgType {
  std::string_view name;
  bool optional = false;
  Status (*check)(const Json& value) = nullptr;
  std::string_view record = {};
  Json (*wire)(WireRecords& records) = nullptr;
};

struct ArgSpec {
  std::string_view key;  // the camelCase key of the JSON object
  const ArgType* type = nullptr;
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
  // What a successful reply looks like (util/wire.hpp): the row's reply type.
  Json (*reply)(WireRecords& records) = nullptr;
};

}  // namespace holvanta
