// The JSON the agent sends the web interface, described once in C++: what each value looks like,
// so that the same description writes the JSON and tells the page its TypeScript type (the command
// map, core/command_args.hpp, carries it to web/scripts/command-map.mjs).
//
// A type description is JSON:
//   {"kind": "string" | "number" | "boolean" | "null" | "unknown"}
//   {"kind": "nullable", "of": T}          T or null
//   {"kind": "array", "of": T}
//   {"kind": "record", "name": N}          a named record, defined once in `WireRecords`
// A record definition is {"fields": [{"key", "type", "optional"}]}; an optional field's key may be
// absent. Records are closed: the page may rely on no other key.
//
// `Wire<T>` describes and writes a C++ value: strings, bool, numbers, std::optional (nullable),
// std::vector (array), `Json` (unknown), `WireNull` (null), and every record with a `WireRecord<T>`:
//
//   template <> struct WireRecord<ScreenLock> {
//     static constexpr std::string_view name = "ScreenLock";
//     static constexpr auto fields = std::tuple{wire_field("locked", &ScreenLock::locked), ...};
//   };
//
// whose JSON is written field by field in that order (`wire_json`). A record whose JSON is written
// by hand (a reply assembled from tables of its own) specialises `Wire<T>` itself and registers its
// definition with `define_wire_record`. Pure; thread-safe.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "util/error.hpp"
#include "util/field_table.hpp"
#include "util/json.hpp"

namespace holvanta {

// The named records met while describing, by name.
using WireRecords = std::map<std::string, Json, std::less<>>;

template <typename T>
struct Wire;

template <typename T>
struct WireRecord;

// The null that a command with nothing to say answers.
struct WireNull {
  bool operator==(const WireNull&) const = default;
};

template <typename Class, typename Member>
struct WireField {
  std::string_view key;
  Member Class::*member;
  bool optional_key = false;  // absent from the JSON when the member is none (std::optional only)
};

template <typename Class, typename Member>
constexpr WireField<Class, Member> wire_field(std::string_view key, Member Class::*member) {
  return {key, member, false};
}

// A std::optional member whose key is left out, rather than written as null, when it is none.
template <typename Class, typename Member>
constexpr WireField<Class, Member> wire_optional_field(std::string_view key, Member Class::*member) {
  return {key, member, true};
}

template <typename T>
concept WireRecordType = requires {
  { WireRecord<T>::name } -> std::convertible_to<std::string_view>;
  WireRecord<T>::fields;
};

template <typename T>
concept WireType = requires(WireRecords& records, const T& value) {
  { Wire<T>::type(records) } -> std::same_as<Json>;
  { Wire<T>::write(value) } -> std::same_as<Json>;
};

inline Json wire_kind(std::string_view kind) { return Json{{"kind", kind}}; }

// Registers a record's definition under `name` (once) and answers the reference to it. `fields`
// builds the list of {"key", "type", "optional"}; it runs after the name is taken, so a record may
// refer to itself.
template <typename Fields>
Json define_wire_record(WireRecords& records, std::string_view name, Fields&& fields) {
  if (records.find(name) == records.end()) {
    records.emplace(std::string(name), Json());
    Json list = fields(records);
    records[std::string(name)] = Json{{"fields", std::move(list)}};
  }
  return Json{{"kind", "record"}, {"name", name}};
}

inline Json wire_field_entry(std::string_view key, Json type, bool optional) {
  return Json{{"key", key}, {"type", std::move(type)}, {"optional", optional}};
}

template <>
struct Wire<std::string> {
  static Json type(WireRecords&) { return wire_kind("string"); }
  static Json write(const std::string& v) { return Json(v); }
};
template <>
struct Wire<std::string_view> {
  static Json type(WireRecords&) { return wire_kind("string"); }
  static Json write(const std::string_view& v) { return Json(v); }
};
template <>
struct Wire<bool> {
  static Json type(WireRecords&) { return wire_kind("boolean"); }
  static Json write(const bool& v) { return Json(v); }
};
template <typename T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
struct Wire<T> {
  static Json type(WireRecords&) { return wire_kind("number"); }
  static Json write(const T& v) { return Json(v); }
};
template <>
struct Wire<WireNull> {
  static Json type(WireRecords&) { return wire_kind("null"); }
  static Json write(const WireNull&) { return Json(); }
};
template <>
struct Wire<Json> {
  static Json type(WireRecords&) { return wire_kind("unknown"); }
  static Json write(const Json& v) { return v; }
};
template <typename T>
struct Wire<std::optional<T>> {
  static Json type(WireRecords& records) { return Json{{"kind", "nullable"}, {"of", Wire<T>::type(records)}}; }
  static Json write(const std::optional<T>& v) { return v ? Wire<T>::write(*v) : Json(); }
};
template <typename T>
struct Wire<std::vector<T>> {
  static Json type(WireRecords& records) { return Json{{"kind", "array"}, {"of", Wire<T>::type(records)}}; }
  static Json write(const std::vector<T>& v) {
    Json out = Json::array();
    for (const auto& item : v) out.push_back(Wire<T>::write(item));
    return out;
  }
};

template <typename Member>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <WireRecordType T>
struct Wire<T> {
  static Json type(WireRecords& records) {
    return define_wire_record(records, WireRecord<T>::name, [](WireRecords& defs) {
      Json list = Json::array();
      for_each_field(WireRecord<T>::fields, [&](const auto& f) {
        using Member = std::remove_cvref_t<decltype(std::declval<const T&>().*f.member)>;
        list.push_back(wire_field_entry(f.key, Wire<Member>::type(defs), f.optional_key));
      });
      return list;
    });
  }
  static Json write(const T& value) {
    Json j = Json::object();
    for_each_field(WireRecord<T>::fields, [&](const auto& f) {
      using Member = std::remove_cvref_t<decltype(value.*f.member)>;
      if constexpr (is_optional<Member>::value) {
        if (f.optional_key && !(value.*f.member)) return;
      }
      j[f.key] = Wire<Member>::write(value.*f.member);
    });
    return j;
  }
};

// The JSON of a described value.
template <WireType T>
Json wire_json(const T& value) {
  return Wire<T>::write(value);
}

// The type description of T, its records added to `records`.
template <WireType T>
Json wire_type(WireRecords& records) {
  return Wire<T>::type(records);
}

// Whether `value` is what `type` describes (records looked up in `records`): the first mismatch,
// with the path to it ("$.messages[2].body: expected string, found null").
Status wire_conforms(const Json& value, const Json& type, const WireRecords& records);

// An event the agent emits to the web interface, with the type of its payload.
template <typename Payload>
struct WireEvent {
  std::string_view name;
};

// Emits `event` with `payload` through anything with `emit(const std::string&, const Json&)`.
template <typename Sink, typename Payload>
void emit_wire_event(Sink& sink, const WireEvent<Payload>& event, const std::type_identity_t<Payload>& payload) {
  sink.emit(std::string(event.name), Wire<Payload>::write(payload));
}

}  // namespace holvanta
