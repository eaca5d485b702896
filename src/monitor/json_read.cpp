#include "monitor/json_read.hpp"

#include <fmt/core.h>

namespace holvanta::json_read {

Result<std::string> text(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return fail(fmt::format("missing field `{}`", key), ErrorKind::Parse);
  return read_json<std::string>(*it);
}

Result<std::optional<std::string>> opt_text(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  auto value = read_json<std::string>(*it);
  if (!value) return std::unexpected(std::move(value).error());
  return std::move(*value);
}

Result<std::optional<int32_t>> opt_i32(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  auto value = read_json<int32_t>(*it);
  if (!value) return std::unexpected(std::move(value).error());
  return *value;
}

Status object(const Json& v, const char* record) {
  if (v.is_object()) return {};
  return std::unexpected(json_type_error(v, fmt::format("struct {}", record)));
}

}  // namespace holvanta::json_read
