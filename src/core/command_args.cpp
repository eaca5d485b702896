#include "core/command_args.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace holvanta {
namespace {

// The reader's words for what the JSON held.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case Json::value_t::string: return fmt::format("string {}", v.dump(-1, ' ', false, Json::error_handler_t::replace));
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string expected(const ArgSpec& a) {
  switch (a.type) {
    case ArgType::Text:
    case ArgType::OptText: return "a string";
    case ArgType::Bool:
    case ArgType::OptBool: return "a boolean";
    case ArgType::I32: return "i32";
    case ArgType::I64: return "i64";
    case ArgType::OptI16: return "i16";
    case ArgType::Real: return "f64";
    case ArgType::Record: return fmt::format("struct {}", a.record);
    case ArgType::RecordList: return "a sequence";
  }
  return "a value";
}

bool optional_type(ArgType t) { return t == ArgType::OptText || t == ArgType::OptBool || t == ArgType::OptI16; }

// Integer range check; answers the mismatch or nothing.
std::optional<std::string> check_integer(const Json& v, const ArgSpec& a, int64_t lo, int64_t hi) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(hi)) return fmt::format("invalid value: integer `{}`, expected {}", u, expected(a));
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i < lo || i > hi) return fmt::format("invalid value: integer `{}`, expected {}", i, expected(a));
    return std::nullopt;
  }
  return fmt::format("invalid type: {}, expected {}", describe(v), expected(a));
}

std::optional<std::string> check_record(const Json& v, const ArgSpec& a) {
  if (!v.is_object()) return fmt::format("invalid type: {}, expected struct {}", describe(v), a.record);
  if (a.check) {
    if (auto st = a.check(v); !st) return st.error().message;
  }
  return std::nullopt;
}

// The mismatch of one present, non-null value, or nothing.
std::optional<std::string> check_value(const Json& v, const ArgSpec& a) {
  auto wrong = [&] { return fmt::format("invalid type: {}, expected {}", describe(v), expected(a)); };
  switch (a.type) {
    case ArgType::Text:
    case ArgType::OptText:
      if (!v.is_string()) return wrong();
      return std::nullopt;
    case ArgType::Bool:
    case ArgType::OptBool:
      if (!v.is_boolean()) return wrong();
      return std::nullopt;
    case ArgType::I32:
      return check_integer(v, a, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    case ArgType::I64:
      return check_integer(v, a, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    case ArgType::OptI16:
      return check_integer(v, a, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
    case ArgType::Real:
      if (!v.is_number()) return wrong();
      return std::nullopt;
    case ArgType::Record:
      return check_record(v, a);
    case ArgType::RecordList:
      if (!v.is_array()) return wrong();
      for (const auto& item : v) {
        if (auto m = check_record(item, a)) return m;
      }
      return std::nullopt;
  }
  return wrong();
}

}  // namespace

Status decode_args(const CommandSpec& spec, const Json& args, bool bytes_payload) {
  static const Json kEmpty = Json::object();
  const Json& obj = args.is_object() ? args : kEmpty;
  for (const auto& a : spec.args) {
    if (bytes_payload) {
      return fail(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                              spec.name, a.key));
    }
    auto it = obj.find(a.key);
    bool absent = it == obj.end();
    if (absent || it->is_null()) {
      if (optional_type(a.type)) continue;
      if (absent) return fail(fmt::format("command {} missing required key {}", spec.name, a.key));
    }
    if (auto mismatch = check_value(*it, a)) {
      return fail(fmt::format("invalid args `{}` for command `{}`: {}", a.key, spec.name, *mismatch));
    }
  }
  return {};
}

}  // namespace holvanta
