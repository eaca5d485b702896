#include "core/command_args.hpp"
#include "util/json.hpp"

#include <fmt/format.h>

namespace holvanta {

Status decode_args(const CommandSpec& spec, const Json& args, bool bytes_payload) {
  static const Json kEmpty = Json::object();
  const Json& obj = args.is_object() ? args : kEmpty;
  for (const auto& a : spec.args) {
    if (bytes_payload) {
      return fail(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", spec.name,
                              a.key));
    }
    auto it = obj.find(a.key);
    bool absent = it == obj.end();
    if (absent || it->is_null()) {
      if (a.type->optional) continue;
      if (absent) return fail(fmt::format("command {} missing required key {}", spec.name, a.key));
    }
    if (auto st = a.type->check(*it); !st) {
      return fail(fmt::format("invalid args `{}` for command `{}`: {}", a.key, spec.name, st.error().message));
    }
  }
  return {};
}

Json command_map(const std::vector<CommandSpec>& table) {
  Json out = Json::array();
  for (const auto& row : table) {
    Json args = Json::array();
    for (const auto& a : row.args) {
      Json arg = {{"key", a.key}, {"type", a.type->name}, {"optional", a.type->optional}};
      if (!a.type->record.empty()) arg["record"] = a.type->record;
      args.push_back(std::move(arg));
    }
    out.push_back({{"name", row.name}, {"args", std::move(args)}});
  }
  return out;
}

}  // namespace holvanta
