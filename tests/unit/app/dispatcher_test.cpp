#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include "app/command_table.hpp"
#include "app/dispatcher.hpp"
#include "app/event_table.hpp"
#include "app/startup.hpp"
#include "app/tray.hpp"
#include "app_fixture.hpp"
#include "core/command_args.hpp"
#include "core/command_row.hpp"
#include "store/settings.hpp"
#include "util/json.hpp"

namespace holvanta {

namespace {

using testing::AppFixture;

TEST(CommandTable, HoldsTheNinetyTwoCommandsSortedWithTheirSplit) {
  const auto& table = command_table();
  ASSERT_EQ(table.size(), 92u);
  std::regex snake("^[a-z]+(_[a-z]+)*$"), camel("^[a-z]+([A-Z][a-z]*)*$");
  size_t main_rows = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const auto& row = table[i];
    if (i > 0) {
      EXPECT_LT(table[i - 1].name, row.name) << "sorted and unique";
    }
    EXPECT_TRUE(std::regex_match(std::string(row.name), snake)) << row.name;
    EXPECT_EQ(find_command(row.name), &row);
    EXPECT_TRUE(row.body) << row.name << " has no body";
    main_rows += row.runs == Runs::Main;
    std::set<std::string_view> keys;
    for (const auto& a : row.args) {
      EXPECT_TRUE(std::regex_match(std::string(a.key), camel)) << row.name << " " << a.key;
      EXPECT_TRUE(keys.insert(a.key).second) << row.name << " repeats " << a.key;
      ASSERT_NE(a.type, nullptr) << row.name << " " << a.key;
      bool is_record = a.type->name == "record" || a.type->name == "records";
      EXPECT_EQ(is_record, !a.type->record.empty()) << row.name << " " << a.key;
    }
  }
  EXPECT_EQ(main_rows, 55u);
  EXPECT_EQ(table.size() - main_rows, 37u);
}

struct DecodeCase {
  std::string command;
  std::string args;
  std::string error;  // empty: accepted
};

TEST(DecodeArgs, EachTypeAcceptsWhatItShouldAndNamesTheMismatch) {
  const DecodeCase cases[] = {
      // text
      {"delete_profile", R"({"profileId":"p1"})", ""},
      {"delete_profile", R"({"profileId":5})",
       "invalid args `profileId` for command `delete_profile`: invalid type: integer `5`, expected a string"},
      {"delete_profile", R"({"profileId":null})",
       "invalid args `profileId` for command `delete_profile`: invalid type: null, expected a string"},
      {"delete_profile", R"({})", "command delete_profile missing required key profileId"},
      {"delete_profile", R"({"profileid":"p1"})", "command delete_profile missing required key profileId"},
      // optional text
      {"show_overlay_notification", R"({"title":"t","body":"b"})", ""},
      {"show_overlay_notification", R"({"title":"t","body":"b","lang":null})", ""},
      {"show_overlay_notification", R"({"title":"t","body":"b","lang":3})",
       "invalid args `lang` for command `show_overlay_notification`: invalid type: integer `3`, expected a string"},
      // boolean
      {"frontend_ready", R"({"isExpired":false})", ""},
      {"frontend_ready", R"({"isExpired":"true"})",
       "invalid args `isExpired` for command `frontend_ready`: invalid type: string \"true\", expected a boolean"},
      {"frontend_ready", R"({"isExpired":1})",
       "invalid args `isExpired` for command `frontend_ready`: invalid type: integer `1`, expected a boolean"},
      // optional boolean
      {"request_sync", R"({})", ""},
      {"request_sync", R"({"all":null})", ""},
      {"request_sync", R"({"all":"yes"})",
       "invalid args `all` for command `request_sync`: invalid type: string \"yes\", expected a boolean"},
      // 32-bit integer
      {"add_time", R"({"minutes":-2147483648})", ""},
      {"add_time", R"({"minutes":2147483647})", ""},
      {"add_time", R"({"minutes":2147483648})",
       "invalid args `minutes` for command `add_time`: invalid value: integer `2147483648`, expected i32"},
      {"add_time", R"({"minutes":1.5})",
       "invalid args `minutes` for command `add_time`: invalid type: floating point `1.5`, expected i32"},
      {"add_time", R"({"minutes":"5"})",
       "invalid args `minutes` for command `add_time`: invalid type: string \"5\", expected i32"},
      // 64-bit integer
      {"respond_to_request", R"({"id":-1,"approved":true})", ""},
      {"respond_to_request", R"({"id":9223372036854775807,"approved":true})", ""},
      {"respond_to_request", R"({"id":3.5,"approved":true})",
       "invalid args `id` for command `respond_to_request`: invalid type: floating point `3.5`, expected i64"},
      {"respond_to_request", R"({"id":18446744073709551615,"approved":true})",
       "invalid args `id` for command `respond_to_request`: invalid value: integer `18446744073709551615`, expected "
       "i64"},
      // optional 16-bit integer
      {"send_feedback", R"({"category":"c","message":"m","email":"e"})", ""},
      {"send_feedback", R"({"category":"c","message":"m","email":"e","rating":-32768})", ""},
      {"send_feedback", R"({"category":"c","message":"m","email":"e","rating":40000})",
       "invalid args `rating` for command `send_feedback`: invalid value: integer `40000`, expected i16"},
      // real number
      {"update_remaining_time", R"({"remainingMinutes":12,"usedMinutes":0.5})", ""},
      {"update_remaining_time", R"({"remainingMinutes":"12","usedMinutes":0.5})",
       "invalid args `remainingMinutes` for command `update_remaining_time`: invalid type: string \"12\", expected "
       "f64"},
      // records
      {"kill_app", R"({"spec":{"name":"x"}})", ""},
      {"kill_app", R"({"spec":[]})",
       "invalid args `spec` for command `kill_app`: invalid type: sequence, expected struct KillSpec"},
      {"apply_restrictions", R"({"rules":[]})", ""},
      {"apply_restrictions", R"({"rules":[{"app_id":"a","display_name":"A","mode":"block"},1]})",
       "invalid args `rules` for command `apply_restrictions`: invalid type: integer `1`, expected struct "
       "Restriction"},
      {"apply_restrictions", R"({"rules":[{"app_id":"a","mode":"block"}]})",
       "invalid args `rules` for command `apply_restrictions`: missing field `display_name`"},
      {"apply_restrictions", R"({"rules":[{"app_id":"a","display_name":"A","mode":"block","app_match":null}]})", ""},
      {"kill_app", R"({"spec":{"pid":null,"app_id":null}})", ""},
      {"kill_app", R"({"spec":{"pid":2147483648}})",
       "invalid args `spec` for command `kill_app`: invalid value: integer `2147483648`, expected i32"},
      {"apply_restrictions", R"({"rules":{}})",
       "invalid args `rules` for command `apply_restrictions`: invalid type: map, expected a sequence"},
      // the first failing parameter in the row's order wins; unknown keys are ignored
      {"respond_to_request", R"({"approved":"x","extra":1})", "command respond_to_request missing required key id"},
      {"update_weekly_schedule", R"({"day":1,"minutes":true,"enabled":"x"})",
       "invalid args `minutes` for command `update_weekly_schedule`: invalid type: boolean `true`, expected i32"},
  };
  for (const auto& c : cases) {
    const CommandSpec* spec = find_command(c.command);
    ASSERT_NE(spec, nullptr) << c.command;
    auto st = decode_args(*spec, Json::parse(c.args), false);
    if (c.error.empty()) {
      EXPECT_TRUE(st) << c.command << " " << c.args << ": " << st.error().message;
    } else {
      ASSERT_FALSE(st) << c.command << " " << c.args;
      EXPECT_EQ(st.error().message, c.error) << c.args;
    }
  }
  // A string that is not UTF-8 (built in the process; a parsed page message cannot hold one) is
  // still named in the error, its bad byte replaced, instead of throwing out of the decoder.
  auto st = decode_args(*find_command("add_time"), Json{{"minutes", std::string("5\xff")}}, false);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message,
            "invalid args `minutes` for command `add_time`: invalid type: string \"5\xEF\xBF\xBD\", expected i32");
}

TEST(DecodeArgs, BytesPayloadIsRefusedOnlyWhereAKeyIsRead) {
  auto st = decode_args(*find_command("delete_profile"), Json(), true);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message,
            "command delete_profile expected a value for key profileId but the IPC call used a bytes payload");
  EXPECT_TRUE(decode_args(*find_command("show_window"), Json(), true));
}

// What the probe bodies below were last called with.
std::optional<bool> g_all;
std::vector<double> g_minutes;
std::string g_text;

Result<Json> probe_all(std::optional<bool> all) {
  g_all = all;
  return Json();
}
Result<Json> probe_minutes(double remaining, double used) {
  g_minutes = {remaining, used};
  return Json();
}
Result<Json> probe_text(const AppHandle&, std::string_view text, std::optional<std::string> missing) {
  g_text = std::string(text) + (missing ? *missing : "-");
  return Json("answer");
}

TEST(CommandRow, TheBodyGetsTheDecodedValuesWithOptionalsAbsentForNull) {
  const CommandSpec sync = row<probe_all, WireNull>("request_sync", Runs::Main, {"all"});
  const std::pair<Json, std::optional<bool>> cases[] = {
      {Json::object(), std::nullopt}, {{{"all", nullptr}}, std::nullopt}, {{{"all", false}}, false}};
  for (const auto& [args, expected] : cases) {
    g_all = true;
    ASSERT_TRUE(decode_args(sync, args, false));
    ASSERT_TRUE(sync.body({}, args, sync));
    EXPECT_EQ(g_all, expected) << args;
  }

  const CommandSpec minutes =
      row<probe_minutes, WireNull>("update_remaining_time", Runs::Main, {"remainingMinutes", "usedMinutes"});
  ASSERT_TRUE(minutes.body({}, {{"usedMinutes", 0.25}, {"remainingMinutes", 12}}, minutes));
  EXPECT_EQ(g_minutes, (std::vector<double>{12.0, 0.25}));

  // Injected parameters take no key; the JSON ones keep the row's keys in the body's order.
  const CommandSpec text = row<probe_text, WireNull>("probe", Runs::Task, {"text", "missing"});
  EXPECT_EQ(text.inject, unsigned{kInjectHandle});
  auto reply = text.body({}, {{"text", "a"}}, text);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, Json("answer"));
  EXPECT_EQ(g_text, "a-");
}

TEST(CommandRow, TheTableTakesArgumentTypesAndInjectedValuesFromTheBodies) {
  struct Case {
    std::string command;
    unsigned inject;
    std::vector<std::string> types;  // the map's name of each type, "?" when optional
    std::string record;
  };
  const Case cases[] = {
      {"add_time", kInjectHandle | kInjectState, {"i32"}, ""},
      {"login_profile", kInjectHandle | kInjectState | kInjectMonitor, {"string", "string?"}, ""},
      {"request_sync", kInjectHandle, {"boolean?"}, ""},
      {"update_remaining_time", kInjectHandle | kInjectState, {"f64", "f64"}, ""},
      {"update_profile_settings", kInjectState, {"record"}, "ProfileSettings"},
      {"pair_device", kInjectHandle | kInjectState, {"record"}, "PairingRequest"},
      {"show_overlay_notification", kInjectHandle, {"string", "string", "string?"}, ""},
  };
  for (const auto& c : cases) {
    const CommandSpec* spec = find_command(c.command);
    ASSERT_TRUE(spec && spec->body) << c.command;
    EXPECT_EQ(spec->inject, c.inject) << c.command;
    std::vector<std::string> types;
    for (const auto& a : spec->args) types.push_back(std::string(a.type->name) + (a.type->optional ? "?" : ""));
    EXPECT_EQ(types, c.types) << c.command;
    EXPECT_EQ(spec->args.front().type->record, c.record) << c.command;
  }
}

TEST(CommandMap, NamesEachCommandWithItsArgumentsAndReplyInTheRowsOrder) {
  const Json map = command_map(command_table(), event_table(), "index.html");
  const Json& commands = map["commands"];
  ASSERT_EQ(commands.size(), command_table().size());
  const auto entry = [&](std::string_view name) {
    for (const auto& e : commands) {
      if (e["name"] == name) return e;
    }
    ADD_FAILURE() << name << " is not in the map";
    return Json();
  };
  EXPECT_EQ(entry("show_window"), Json::parse(R"({"name":"show_window","args":[],"reply":{"kind":"null"}})"));
  EXPECT_EQ(entry("update_child_request")["args"], Json::parse(R"([
      {"key":"id","type":{"kind":"number"},"optional":false},
      {"key":"requestedMinutes","type":{"kind":"number"},"optional":false},
      {"key":"reason","type":{"kind":"string"},"optional":true}])"));
  EXPECT_EQ(entry("apply_restrictions")["args"], Json::parse(R"([{"key":"rules",
      "type":{"kind":"array","of":{"kind":"record","name":"Restriction"}},"optional":false}])"));
  EXPECT_EQ(entry("get_active_profile")["reply"],
            Json::parse(R"({"kind":"nullable","of":{"kind":"record","name":"LocalProfile"}})"));
  EXPECT_EQ(map["records"]["ScreenLock"], Json::parse(R"({"fields":[
      {"key":"locked","type":{"kind":"boolean"},"optional":false},
      {"key":"message","type":{"kind":"nullable","of":{"kind":"string"}},"optional":false},
      {"key":"lockedAt","type":{"kind":"nullable","of":{"kind":"string"}},"optional":false}]})"));
  EXPECT_EQ(map["mainWindowUrl"], "index.html");

  // Every record a type names is defined.
  std::function<void(const Json&)> named = [&](const Json& type) {
    if (type["kind"] == "record") {
      EXPECT_TRUE(map["records"].contains(type["name"])) << type.dump();
    }
    if (type.contains("of")) named(type["of"]);
  };
  for (const auto& c : commands) {
    named(c["reply"]);
    for (const auto& a : c["args"]) named(a["type"]);
  }
  for (const auto& [name, record] : map["records"].items()) {
    for (const auto& f : record["fields"]) named(f["type"]);
  }
}

TEST(EventTable, NamesEachEventOnceWithItsPayload) {
  const auto& events = event_table();
  const std::regex kebab("[a-z]+(-[a-z]+)*");
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_TRUE(std::regex_match(std::string(events[i].name), kebab)) << events[i].name;
    if (i > 0) {
      EXPECT_LT(events[i - 1].name, events[i].name) << "sorted and unique";
    }
  }
  WireRecords records;
  const auto payload = [&](std::string_view name) {
    for (const auto& e : events) {
      if (e.name == name) return e.payload(records);
    }
    ADD_FAILURE() << name << " is not in the table";
    return Json();
  };
  EXPECT_EQ(payload("cloud-changed"), Json::parse(R"({"kind":"record","name":"CloudChanged"})"));
  EXPECT_EQ(payload("request-quit"), Json::parse(R"({"kind":"boolean"})"));
  EXPECT_EQ(payload("foreground-app-changed"),
            Json::parse(R"({"kind":"nullable","of":{"kind":"record","name":"ForegroundApp"}})"));
}

class DispatchTest : public AppFixture {
 protected:
  void SetUp() override {
    handle = std::make_shared<AppHandle>(app);
    install_handlers(handle);
  }
  std::shared_ptr<AppHandle> handle;
};

TEST_F(DispatchTest, NamesOutsideTheTableAreNotFound) {
  for (std::string name : {"Show_Window", "show_window ", "no_such_command", ""}) {
    auto out = shell->invoke(name, Json::object());
    ASSERT_TRUE(out->err) << name;
    EXPECT_EQ(*out->err, "Command " + name + " not found");
    EXPECT_EQ(out->replies, 1);
  }
}

// A data reset puts the language back, and the tray with it.
TEST_F(DispatchTest, ADataResetPutsTheTrayBackInTheStartingLanguage) {
  ASSERT_TRUE(build_tray(app));
  SettingsUpdate english;
  english.language = "en";
  ASSERT_TRUE(update_settings_and_tray(app, *app.state, english));
  shell->run_pending();
  ASSERT_EQ(shell->tray_tooltip(), "Holvanta - Parental Control");
  auto out = shell->invoke("reset_database", Json::object());
  ASSERT_TRUE(out->ok) << out->err.value_or("");
  shell->run_pending();
  EXPECT_EQ(shell->tray_tooltip(), "Holvanta - Ebeveyn Kontrol");
  EXPECT_EQ(shell->tray_items().at(1).text, "Ebeveyn Paneli");
}

TEST_F(DispatchTest, MainCommandRunsInsideTheCall) {
  auto out = shell->invoke("mark_planned_exit", {{"planned", false}});
  ASSERT_TRUE(out->ok) << out->err.value_or("");
  EXPECT_TRUE(out->ok->is_null());
  auto hold = db().lock();
  auto clean = hold->query_one<int64_t>("SELECT clean_exit FROM settings WHERE id = 1", sql::first_int64);
  EXPECT_EQ(*clean, 0);
}

TEST_F(DispatchTest, ArgumentErrorStopsTheBodyAndChangesNothing) {
  auto out = shell->invoke("set_overlay_mode", {{"enable", "yes"}});
  ASSERT_TRUE(out->err);
  EXPECT_EQ(*out->err,
            "invalid args `enable` for command `set_overlay_mode`: invalid type: string \"yes\", expected a boolean");
  EXPECT_FALSE(app.state->overlay_mode->get());
  EXPECT_TRUE(shell->activation_policies().empty());
}

TEST_F(DispatchTest, MissingSharedStateIsNamed) {
  handle->state.reset();
  auto out = shell->invoke("mark_planned_exit", {{"planned", true}});
  ASSERT_TRUE(out->err);
  EXPECT_EQ(*out->err, "state not managed for field `state` on command `mark_planned_exit`");
}

TEST_F(DispatchTest, TaskCommandRunsOnTheRuntimeAndAnswersOnceEvenWhenDecodingFails) {
  auto runtime = std::make_shared<Runtime>(2, 1);
  handle->runtime = runtime;
  auto bad = shell->invoke("show_overlay_notification", {{"body", "b"}});
  runtime->drain();
  ASSERT_TRUE(bad->err);
  EXPECT_EQ(*bad->err, "command show_overlay_notification missing required key title");
  EXPECT_EQ(bad->replies, 1);
  runtime->shutdown();
}

}  // namespace
}  // namespace holvanta
