#include "util/json.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>

namespace holvanta {
namespace {

template <typename Int>
Result<Int> read_integer(const Json& v) {
  constexpr auto lo = std::numeric_limits<Int>::min();
  constexpr auto hi = std::numeric_limits<Int>::max();
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(hi)) {
      return fail(fmt::format("invalid value: integer `{}`, expected {}", u, json_wanted<Int>()), ErrorKind::Parse);
    }
    return static_cast<Int>(u);
  }
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i < lo || i > hi) {
      return fail(fmt::format("invalid value: integer `{}`, expected {}", i, json_wanted<Int>()), ErrorKind::Parse);
    }
    return static_cast<Int>(i);
  }
  return std::unexpected(json_type_error(v, json_wanted<Int>()));
}

}  // namespace

std::string json_describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case Json::value_t::string: return fmt::format("string {}", v.dump(-1, ' ', false, Json::error_handler_t::replace));
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "value";
}

Error json_type_error(const Json& v, std::string_view wanted) {
  return Error(fmt::format("invalid type: {}, expected {}", json_describe(v), wanted), ErrorKind::Parse);
}

template <>
std::string_view json_wanted<std::string>() {
  return "a string";
}
template <>
std::string_view json_wanted<bool>() {
  return "a boolean";
}
template <>
std::string_view json_wanted<int16_t>() {
  return "i16";
}
template <>
std::string_view json_wanted<int32_t>() {
  return "i32";
}
template <>
std::string_view json_wanted<int64_t>() {
  return "i64";
}
template <>
std::string_view json_wanted<double>() {
  return "f64";
}

template <>
Result<std::string> read_json<std::string>(const Json& v) {
  if (!v.is_string()) return std::unexpected(json_type_error(v, json_wanted<std::string>()));
  return v.get<std::string>();
}

template <>
Result<bool> read_json<bool>(const Json& v) {
  if (!v.is_boolean()) return std::unexpected(json_type_error(v, json_wanted<bool>()));
  return v.get<bool>();
}

template <>
Result<int16_t> read_json<int16_t>(const Json& v) {
  return read_integer<int16_t>(v);
}
template <>
Result<int32_t> read_json<int32_t>(const Json& v) {
  return read_integer<int32_t>(v);
}
template <>
Result<int64_t> read_json<int64_t>(const Json& v) {
  return read_integer<int64_t>(v);
}

template <>
Result<double> read_json<double>(const Json& v) {
  if (!v.is_number()) return std::unexpected(json_type_error(v, json_wanted<double>()));
  return v.get<double>();
}

JsonObjectReader::JsonObjectReader(const Json& object, std::string_view record) : object_(object) {
  if (!object.is_object()) keep(json_type_error(object, fmt::format("struct {}", record)));
}

const Json* JsonObjectReader::member(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

Status JsonObjectReader::status() const {
  if (error_) return std::unexpected(*error_);
  return {};
}

}  // namespace holvanta
