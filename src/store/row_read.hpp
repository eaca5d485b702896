// Reading the values of rows, shared by the store's source files (not part of the store's interface).
#pragma once

#include <utility>

#include "store/sqlite.hpp"
#include "util/error.hpp"

namespace holvanta::detail {

// A stored flag: true only when the integer is exactly 1.
inline Result<bool> flag_is_one(const sql::Statement& s, int col) {
  auto v = s.int64(col);
  if (!v) return std::unexpected(v.error());
  return *v == 1;
}

template <typename T>
Status to_status(const Result<T>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace holvanta::detail
