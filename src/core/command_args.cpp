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

Json command_map(const std::vector<CommandSpec>& table, const std::vector<EventSpec>& events,
                 std::string_view main_window_url) {
  WireRecords records;
  Json commands = Json::array();
  for (const auto& row : table) {
    Json args = Json::array();
    for (const auto& a : row.args) {
      args.push_back({{"key", a.key}, {"type", a.type->wire(records)}, {"optional", a.type->optional}});
    }
    commands.push_back({{"name", row.name}, {"args", std::move(args)}, {"reply", row.reply(records)}});
  }
  Json event_list = Json::array();
  for (const auto& e : events) event_list.push_back({{"name", e.name}, {"payload", e.payload(records)}});
  Json record_map = Json::object();
  for (auto& [name, definition] : records) record_map[name] = std::move(definition);
  return Json{{"commands", std::move(commands)},
              {"events", std::move(event_list)},
              {"records", std::move(record_map)},
              {"mainWindowUrl", main_window_url}};
}

WireRecords command_records(const std::vector<CommandSpec>& table) {
  WireRecords records;
  for (const auto& row : table) {
    for (const auto& a : row.args) a.type->wire(records);
    row.reply(records);
  }
  return records;
}

}  // namespace holvanta
