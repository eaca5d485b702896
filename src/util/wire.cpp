#include "util/wire.hpp"

#include <fmt/format.h>

#include <set>

namespace holvanta {

namespace {

std::string type_name(const Json& type) {
  const std::string kind = type.value("kind", "");
  if (kind == "record") return type.value("name", "");
  if (kind == "nullable") return type_name(type.at("of")) + " or null";
  if (kind == "array") return "a list of " + type_name(type.at("of"));
  return kind;
}

Status mismatch(const std::string& path, const Json& type, const Json& value) {
  return fail(fmt::format("{}: expected {}, found {}", path, type_name(type), json_describe(value)));
}

Status conforms(const Json& value, const Json& type, const WireRecords& records, const std::string& path) {
  const std::string kind = type.value("kind", "");
  if (kind == "unknown") return {};
  if (kind == "null") return value.is_null() ? Status{} : mismatch(path, type, value);
  if (kind == "string") return value.is_string() ? Status{} : mismatch(path, type, value);
  if (kind == "boolean") return value.is_boolean() ? Status{} : mismatch(path, type, value);
  if (kind == "number") return value.is_number() ? Status{} : mismatch(path, type, value);
  if (kind == "nullable") return value.is_null() ? Status{} : conforms(value, type.at("of"), records, path);
  if (kind == "array") {
    if (!value.is_array()) return mismatch(path, type, value);
    for (size_t i = 0; i < value.size(); ++i) {
      HV_CHECK(conforms(value[i], type.at("of"), records, fmt::format("{}[{}]", path, i)));
    }
    return {};
  }
  if (kind == "record") {
    auto it = records.find(type.value("name", ""));
    if (it == records.end()) return fail(fmt::format("{}: the record {} is not described", path, type_name(type)));
    if (!value.is_object()) return mismatch(path, type, value);
    std::set<std::string, std::less<>> known;
    for (const auto& field : it->second.at("fields")) {
      const std::string key = field.at("key").get<std::string>();
      known.insert(key);
      auto member = value.find(key);
      if (member == value.end()) {
        if (field.at("optional").get<bool>()) continue;
        return fail(fmt::format("{}: the key {} of {} is missing", path, key, type_name(type)));
      }
      HV_CHECK(conforms(*member, field.at("type"), records, path + "." + key));
    }
    for (const auto& [key, member] : value.items()) {
      if (!known.contains(key)) return fail(fmt::format("{}: {} has no key {}", path, type_name(type), key));
    }
    return {};
  }
  return fail(fmt::format("{}: unknown type description {}", path, type.dump()));
}

}  // namespace

Status wire_conforms(const Json& value, const Json& type, const WireRecords& records) {
  return conforms(value, type, records, "$");
}

}  // namespace holvanta
