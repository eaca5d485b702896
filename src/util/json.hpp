// JSON as the program speaks it: the value type, one strict reader and one writer of optional values.
//
// Every reader of JSON that comes from outside (command arguments, records the web interface
// sends) goes through `read_json` or `JsonObjectReader`, so that a mismatch is worded one way:
//   "invalid type: {held}, expected {wanted}"
//   "invalid value: integer `{}`, expected {wanted}"      an integer outside the wanted range
//   "missing field `{}`"                                   a required member is absent
// {held} is `json_describe` of the value ("null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map"); {wanted} is "a string", "a boolean",
// "i16", "i32", "i64", "f64", "a sequence" or "struct {Record}". Such errors have kind Parse.
//
// Text from outside (backend replies, realtime frames) is read by `parse_json` alone: it refuses
// arrays and objects nested deeper than `kJsonMaxDepth` while it reads, before any value exists, so
// no recursive copy, dump or comparison ever meets a value deep enough to exhaust the stack.
//
// Readers never throw; a value of the wrong type is an error, never a default. Thread-safe (no state).
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

// The deepest nesting of arrays and objects a value from outside may have: far above any real
// reply, far below what a recursive walk of the value can bear.
inline constexpr size_t kJsonMaxDepth = 64;
inline constexpr const char* kJsonTooDeepText = "JSON nested deeper than 64 levels";

// The one reader of JSON text from outside. Fails (kind Parse) when the text is not one JSON value,
// with the parser's message, or when it nests deeper than kJsonMaxDepth, with kJsonTooDeepText.
// Objects keep their keys in the order they came; a repeated key keeps its last value. Time and
// memory grow linearly with the text.
Result<Json> parse_json(std::string_view text);

// A top-level array read row by row, for a queue whose rows must each be answered: a row that
// nests deeper than kJsonMaxDepth is kept with `too_deep` set and its too-deep values read as null,
// so its own shallow members (an id) can still be read. Fails like `parse_json` when the text is
// not JSON, and when it is not an array ("invalid type: ..., expected a sequence").
struct JsonRow {
  Json value;
  bool too_deep = false;
};
Result<std::vector<JsonRow>> parse_json_rows(std::string_view text);

// What a value held, in the words of the mismatch texts.
std::string json_describe(const Json& v);

// "invalid type: {held}, expected {wanted}".
Error json_type_error(const Json& v, std::string_view wanted);

// The value as a T, for T in std::string, bool, int16_t, int32_t, int64_t, double. Integers must be
// JSON integers within T's range; a double takes any JSON number.
template <typename T>
Result<T> read_json(const Json& v);

// The {wanted} word for a T of `read_json`.
template <typename T>
std::string_view json_wanted();

template <>
Result<std::string> read_json<std::string>(const Json& v);
template <>
Result<bool> read_json<bool>(const Json& v);
template <>
Result<int16_t> read_json<int16_t>(const Json& v);
template <>
Result<int32_t> read_json<int32_t>(const Json& v);
template <>
Result<int64_t> read_json<int64_t>(const Json& v);
template <>
Result<double> read_json<double>(const Json& v);
template <>
std::string_view json_wanted<std::string>();
template <>
std::string_view json_wanted<bool>();
template <>
std::string_view json_wanted<int16_t>();
template <>
std::string_view json_wanted<int32_t>();
template <>
std::string_view json_wanted<int64_t>();
template <>
std::string_view json_wanted<double>();

// Reads the members of one JSON object, keeping the first failure; later reads after a failure do
// nothing. Members with other names are ignored.
//
//   JsonObjectReader r(j, "WeeklyScheduleEntry");
//   r.required("dayOfWeek", e.day_of_week).required("enabled", e.enabled);
//   HV_CHECK(r.status());
class JsonObjectReader {
 public:
  // A value that is not an object fails at once with "invalid type: {held}, expected struct {record}".
  JsonObjectReader(const Json& object, std::string_view record);

  // Absent: "missing field `{key}`"; null or another type: the type error.
  template <typename T>
  JsonObjectReader& required(std::string_view key, T& out);
  // Absent or null: `out` is left empty.
  template <typename T>
  JsonObjectReader& optional(std::string_view key, std::optional<T>& out);
  // Absent: `out` takes `fallback`; null or another type: the type error.
  template <typename T>
  JsonObjectReader& defaulted(std::string_view key, T& out, T fallback);

  // An array member read element by element with `read_one(element) -> Result<T>`; absent or null:
  // `out` is left empty; the first element that fails fails the whole member.
  template <typename T, typename Fn>
  JsonObjectReader& optional_list(std::string_view key, std::optional<std::vector<T>>& out, Fn&& read_one);

  Status status() const;
  bool ok() const { return !error_; }

 private:
  const Json* member(std::string_view key) const;  // null when absent
  void keep(Error e) { error_ = std::move(e); }
  // The member's value into `out`, or its error kept.
  template <typename T, typename Out>
  void take(const Json& value, Out& out);

  const Json& object_;
  std::optional<Error> error_;
};

// The value, or JSON null when it is absent.
template <typename T>
Json json_or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}
// A value that is always there, for writers that walk optional and plain members alike.
template <typename T>
Json json_or_null(const T& v) {
  return Json(v);
}

// A real number, or JSON null when it is not finite (JSON has no NaN or infinity).
inline Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

template <typename T, typename Out>
void JsonObjectReader::take(const Json& value, Out& out) {
  if (auto r = read_json<T>(value)) {
    out = std::move(*r);
  } else {
    keep(std::move(r).error());
  }
}

template <typename T>
JsonObjectReader& JsonObjectReader::required(std::string_view key, T& out) {
  if (error_) return *this;
  const Json* v = member(key);
  if (!v) {
    keep(Error("missing field `" + std::string(key) + "`", ErrorKind::Parse));
    return *this;
  }
  take<T>(*v, out);
  return *this;
}

template <typename T>
JsonObjectReader& JsonObjectReader::optional(std::string_view key, std::optional<T>& out) {
  if (error_) return *this;
  const Json* v = member(key);
  if (!v || v->is_null()) return *this;
  take<T>(*v, out);
  return *this;
}

template <typename T>
JsonObjectReader& JsonObjectReader::defaulted(std::string_view key, T& out, T fallback) {
  if (error_) return *this;
  if (!member(key)) {
    out = std::move(fallback);
    return *this;
  }
  return required(key, out);
}

template <typename T, typename Fn>
JsonObjectReader& JsonObjectReader::optional_list(std::string_view key, std::optional<std::vector<T>>& out,
                                                  Fn&& read_one) {
  if (error_) return *this;
  const Json* v = member(key);
  if (!v || v->is_null()) return *this;
  if (!v->is_array()) {
    keep(json_type_error(*v, "a sequence"));
    return *this;
  }
  std::vector<T> items;
  items.reserve(v->size());
  for (const auto& element : *v) {
    auto item = read_one(element);
    if (!item) {
      keep(std::move(item).error());
      return *this;
    }
    items.push_back(std::move(*item));
  }
  out = std::move(items);
  return *this;
}

}  // namespace holvanta
