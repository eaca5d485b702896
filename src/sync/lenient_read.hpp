// Lenient reads of one member of a backend row. A member that is missing or of another type reads
// as std::nullopt and never throws; the caller decides whether the row is still usable.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "util/json.hpp"

namespace holvanta::lenient {

inline std::optional<std::string> text(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

inline std::optional<bool> boolean(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// A whole JSON number within the signed 64-bit range; real numbers count as missing even without a
// fraction.
inline std::optional<int64_t> integer(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

// The low 32 bits of a 64-bit number, as the backend's 32-bit columns wrap it.
inline int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace holvanta::lenient
