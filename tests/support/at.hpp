// Element lookups for tests that fail loudly: a missing index or key is a test failure that names
// it (and what was there instead), never a read past the end or a quiet default.
//
// `at("2025-03-10T10:00:00+03:00")` is that moment; text that is not RFC 3339 fails the same way.
// `at(sequence, i)`, `last(sequence)`, `at(map, key)` and, for JSON values, `at(json, "key")` and
// `at(json, i)` return a reference to the element. When it is missing they record a failure at the
// caller's line and throw `MissingElement`, which ends the test there (gtest reports the exception
// too). Call them on the test's own thread: thrown on another thread the exception would end the
// process.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <source_location>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "util/clock.hpp"
#include "util/timefmt.hpp"

namespace holvanta::testing {

struct MissingElement : std::out_of_range {
  using std::out_of_range::out_of_range;
};

namespace at_detail {

template <typename T>
concept JsonValue = nlohmann::detail::is_basic_json<std::remove_cvref_t<T>>::value;

template <typename T>
concept Sequence =
    !JsonValue<T> && !requires { typename std::remove_cvref_t<T>::key_type; } && requires(T& c, std::size_t i) {
      c.size();
      c[i];
    };

template <typename T>
concept KeyedMap = !JsonValue<T> && requires(T& m) {
  typename std::remove_cvref_t<T>::key_type;
  typename std::remove_cvref_t<T>::mapped_type;
  m.find(std::declval<typename std::remove_cvref_t<T>::key_type>());
};

template <typename K>
std::string describe(const K& key) {
  if constexpr (requires(std::ostream& o) { o << key; }) {
    std::ostringstream out;
    out << key;
    return out.str();
  } else {
    return "(unprintable key)";
  }
}

[[noreturn]] inline void fail(const std::string& what, const std::source_location& where) {
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << what;
  throw MissingElement(what);
}

template <typename J>
std::string shown(const J& j) {
  std::string text = j.dump();
  return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

// The element itself from a container the caller holds, a copy from a temporary one.
template <typename C, typename E>
decltype(auto) hand_out(E&& element) {
  if constexpr (std::is_lvalue_reference_v<C>)
    return (element);
  else
    return std::remove_cvref_t<E>(std::move(element));
}

}  // namespace at_detail

template <at_detail::Sequence C>
decltype(auto) at(C&& c, std::size_t i, std::source_location where = std::source_location::current()) {
  if (i >= c.size())
    at_detail::fail("no element [" + std::to_string(i) + "]: the sequence has " + std::to_string(c.size()), where);
  return at_detail::hand_out<C>(c[i]);
}

template <at_detail::Sequence C>
decltype(auto) last(C&& c, std::source_location where = std::source_location::current()) {
  if (c.size() == 0) at_detail::fail("no last element: the sequence is empty", where);
  return at_detail::hand_out<C>(c[c.size() - 1]);
}

template <at_detail::KeyedMap M>
decltype(auto) at(M&& m, const typename std::remove_cvref_t<M>::key_type& key,
                  std::source_location where = std::source_location::current()) {
  auto it = m.find(key);
  if (it == m.end())
    at_detail::fail("no key \"" + at_detail::describe(key) + "\" among " + std::to_string(m.size()), where);
  return at_detail::hand_out<M>(it->second);
}

template <at_detail::JsonValue J>
decltype(auto) at(J&& j, std::string_view key, std::source_location where = std::source_location::current()) {
  if (!j.is_object() || !j.contains(key))
    at_detail::fail("no key \"" + std::string(key) + "\" in " + at_detail::shown(j), where);
  return at_detail::hand_out<J>(j[std::string(key)]);
}

template <at_detail::JsonValue J>
decltype(auto) at(J&& j, std::size_t i, std::source_location where = std::source_location::current()) {
  if (!j.is_array() || i >= j.size())
    at_detail::fail("no element [" + std::to_string(i) + "] in " + at_detail::shown(j), where);
  return at_detail::hand_out<J>(j[i]);
}

inline WallTime at(std::string_view rfc3339, std::source_location where = std::source_location::current()) {
  auto t = timefmt::parse_rfc3339(rfc3339);
  if (!t) at_detail::fail("not a moment: \"" + std::string(rfc3339) + "\": " + t.error().message, where);
  return *t;
}

}  // namespace holvanta::testing
