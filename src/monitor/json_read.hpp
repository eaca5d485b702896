// Strict reads of the monitor's JSON records (rules, kill requests) through util/json.hpp, answering the
// description of the first mismatch: "missing field `{}`", "invalid type: {}, expected {}",
// "invalid value: integer `{}`, expected i32". Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/error.hpp"
#include "util/json.hpp"

namespace holvanta::json_read {

Result<std::string> text(const Json& object, const char* key);
// Absent or null: none.
Result<std::optional<std::string>> opt_text(const Json& object, const char* key);
Result<std::optional<int32_t>> opt_i32(const Json& object, const char* key);
// "invalid type: {}, expected struct {}" unless `v` is an object.
Status object(const Json& v, const char* record);

}  // namespace holvanta::json_read
