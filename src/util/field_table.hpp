// A record's field table: one `std::tuple` of descriptors, one per member, in the order the
// member travels (JSON key order, column order). Each record declares its own descriptor type
// (key, member pointer, whatever else its readers and writers need); the reader, the writer and
// the store row walk the same table, so a new field is one new line.
#pragma once

#include <tuple>
#include <utility>

#include "util/error.hpp"

namespace holvanta {

// Calls `fn(descriptor)` for each descriptor of `table`, in order.
template <typename Table, typename Fn>
constexpr void for_each_field(const Table& table, Fn&& fn) {
  std::apply([&](const auto&... field) { (fn(field), ...); }, table);
}

// As `for_each_field` with `fn(descriptor) -> Status`, stopping at the first failure, which it answers.
template <typename Table, typename Fn>
Status for_each_field_until_error(const Table& table, Fn&& fn) {
  Status st;
  for_each_field(table, [&](const auto& field) {
    if (st) st = fn(field);
  });
  return st;
}

// The class a member pointer points into (`void` for anything else).
template <typename P>
struct member_class {
  using type = void;
};
template <typename Class, typename Member>
struct member_class<Member Class::*> {
  using type = Class;
};
template <typename P>
using member_class_t = typename member_class<P>::type;

}  // namespace holvanta
