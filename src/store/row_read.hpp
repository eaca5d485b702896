// Reading the values of rows, shared by the store's source files (not part of the store's interface).
#pragma once

#include <utility>

#include "store/sqlite.hpp"
#include "util/error.hpp"

namespace holvanta::detail {

// A stored flag: true only when the integer is exactly 1.
inline Result<bool> flag_is_one(const sql::Statement& s, int col) {
  HV_ASSIGN(auto v, s.int64(col));
  return v == 1;
}

}  // namespace holvanta::detail
