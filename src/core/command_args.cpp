#include "core/command_args.hpp"
#include "util/json.hpp"

#include <fmt/format.h>

namespace holvanta {
namespace {

bool optional_type(ArgType t) { return t == ArgType::OptText || t == ArgType::OptBool || t == ArgType::OptI16; }

template <typename T>
Status check_as(const Json& v) {
  HV_CHECK(read_json<T>(v));
  return {};
}

Status check_record(const Json& v, const ArgSpec& a) {
  if (!v.is_object()) return std::unexpected(json_type_error(v, fmt::format("struct {}", a.record)));
  if (a.check) return a.check(v);
  return {};
}

// The mismatch of one present, non-null value.
Status check_value(const Json& v, const ArgSpec& a) {
  switch (a.type) {
    case ArgType::Text:
    case ArgType::OptText: return check_as<std::string>(v);
    case ArgType::Bool:
    case ArgType::OptBool: return check_as<bool>(v);
    case ArgType::I32: return check_as<int32_t>(v);
    case ArgType::I64: return check_as<int64_t>(v);
    case ArgType::OptI16: return check_as<int16_t>(v);
    case ArgType::Real: return check_as<double>(v);
    case ArgType::Record: return check_record(v, a);
    case ArgType::RecordList:
      if (!v.is_array()) return std::unexpected(json_type_error(v, "a sequence"));
      for (const auto& item : v) {
        HV_CHECK(check_record(item, a));
      }
      return {};
  }
  return std::unexpected(json_type_error(v, "a value"));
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
    if (auto st = check_value(*it, a); !st) {
      return fail(fmt::format("invalid args `{}` for command `{}`: {}", a.key, spec.name, st.error().message));
    }
  }
  return {};
}

}  // namespace holvanta
