#include "monitor/json_read.hpp"

#include <fmt/core.h>

#include <limits>

namespace holvanta::json_read {
namespace {

std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case nlohmann::json::value_t::string: return fmt::format("string {}", v.dump());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
    default: return fmt::format("integer `{}`", v.dump());
  }
}

std::unexpected<Error> wrong(const nlohmann::json& v, const char* expected) {
  return fail(fmt::format("invalid type: {}, expected {}", describe(v), expected), ErrorKind::Parse);
}

}  // namespace

Result<std::string> text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return fail(fmt::format("missing field `{}`", key), ErrorKind::Parse);
  if (!it->is_string()) return wrong(*it, "a string");
  return it->get<std::string>();
}

Result<std::optional<std::string>> opt_text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return wrong(*it, "a string");
  return it->get<std::string>();
}

Result<std::optional<int32_t>> opt_i32(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto u = it->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      return fail(fmt::format("invalid value: integer `{}`, expected i32", u), ErrorKind::Parse);
    }
    return static_cast<int32_t>(u);
  }
  if (it->is_number_integer()) {
    const auto i = it->get<int64_t>();
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) {
      return fail(fmt::format("invalid value: integer `{}`, expected i32", i), ErrorKind::Parse);
    }
    return static_cast<int32_t>(i);
  }
  return wrong(*it, "i32");
}

Status object(const nlohmann::json& v, const char* record) {
  if (v.is_object()) return {};
  return fail(fmt::format("invalid type: {}, expected struct {}", describe(v), record), ErrorKind::Parse);
}

}  // namespace holvanta::json_read
