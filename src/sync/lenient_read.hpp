// The one lenient reader of backend rows: reads one member of a row. A member that is missing or of
// another type (or a row that is no object) reads as std::nullopt and never throws; the caller
// decides whether the row is still usable. Pure; thread-safe.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "util/json.hpp"

namespace holvanta::lenient {

inline const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

inline std::optional<std::string> text(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// A member that may be missing or null (an empty inner value) but is text otherwise; the outer
// value is empty when it holds another type.
inline std::optional<std::optional<std::string>> nullable_text(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return std::nullopt;
  return std::optional<std::string>(v->get<std::string>());
}

inline std::optional<bool> boolean(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// A whole JSON number within the signed 64-bit range; real numbers count as missing even without a
// fraction.
inline std::optional<int64_t> integer(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  return std::nullopt;
}

// Any JSON number.
inline std::optional<double> number(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// The low 32 bits of a 64-bit number, as the backend's 32-bit columns wrap it.
inline int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// `integer` cut to its low 32 bits.
inline std::optional<int32_t> int32_low(const Json& obj, const char* key) {
  auto v = integer(obj, key);
  if (!v) return std::nullopt;
  return low32(*v);
}

}  // namespace holvanta::lenient
