// One call of a command, as its body sees it.
//
// The dispatcher builds a `CommandCall` after it has checked the injected values and decoded every
// argument of the row (core/command_spec.hpp), so a body reads them without further checks:
// `call.state()` exists when the row injects "state", `call.i32("minutes")` holds a value in range
// when the row declares "minutes" as I32, and so on. Reading a key the row does not declare, or with
// another type, is a programming error and throws std::logic_error (the dispatcher turns it into an
// error reply).
//
// Also here: `decode_args`, the dispatcher's argument check, usable on its own in tests.
//
// A CommandCall lives for one body call; it may be used from the thread that runs the body only.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_spec.hpp"
#include "core/handle.hpp"

namespace holvanta {

class CommandCall {
 public:
  CommandCall(const CommandSpec& spec, AppHandle app, const Json& args);

  std::string_view command() const { return spec_.name; }
  const AppHandle& app() const { return app_; }
  AppState& state() const;          // rows that inject "state"
  ActivityMonitor& monitor() const;  // rows that inject "monitor"

  std::string text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> opt_bool(std::string_view key) const;
  int32_t i32(std::string_view key) const;
  int64_t i64(std::string_view key) const;
  std::optional<int16_t> opt_i16(std::string_view key) const;
  double real(std::string_view key) const;
  const Json& record(std::string_view key) const;  // Record or RecordList: the JSON as sent

 private:
  const Json* value(std::string_view key, ArgType type) const;

  const CommandSpec& spec_;
  AppHandle app_;
  const Json& args_;
};

// Checks a call's arguments against the row, in the row's order, stopping at the first failure:
//   "command {} missing required key {}"
//   "invalid args `{}` for command `{}`: {}"       (key, command, the mismatch)
//   "command {} expected a value for key {} but the IPC call used a bytes payload"
// `args` that is not a JSON object counts as an empty object. Keys the row does not list are ignored.
Status decode_args(const CommandSpec& spec, const Json& args, bool bytes_payload);

}  // namespace holvanta
