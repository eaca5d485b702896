#include <gtest/gtest.h>

#include "commands/stats.hpp"
#include "commands_fixture.hpp"

namespace holvanta::testing {
namespace {

class StatsTest : public CommandsTest {
 public:
  void SetUp() override {
    CommandsTest::SetUp();
    login(child_);
  }
  void add_log(const std::string& profile, const std::string& date, const std::string& start,
               std::optional<std::string> end) {
    ASSERT_TRUE(db().lock()
                    ->execute("INSERT INTO usage_logs (profile_id, date, start_time, end_time, duration_minutes) "
                              "VALUES (?1, ?2, ?3, ?4, ?5)",
                              profile, date, start, end, end ? 15.0 : 0.0)
                    .has_value());
  }
};

TEST_F(StatsTest, UsageStatsListTheRangeNewestFirst) {
  const std::string ben = add_profile("ben", "Ben");
  add_log(child_, "2025-02-28", "2025-02-28T23:50:00+03:00", "2025-03-01T00:05:00+03:00");  // dated the day before
  add_log(child_, "2025-03-01", "2025-03-01T09:00:00+03:00", "2025-03-01T09:15:00+03:00");
  add_log(child_, "2025-03-07", "2025-03-07T20:00:00+03:00", std::nullopt);
  add_log(child_, "2025-03-08", "2025-03-08T09:00:00+03:00", "2025-03-08T09:15:00+03:00");
  add_log(ben, "2025-03-03", "2025-03-03T09:00:00+03:00", "2025-03-03T09:15:00+03:00");

  auto r = get_usage_stats(*state_, "2025-03-01", "2025-03-07");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0]["date"], "2025-03-07");
  EXPECT_TRUE((*r)[0]["endTime"].is_null());
  EXPECT_EQ((*r)[0]["durationMinutes"], 0.0);
  EXPECT_EQ((*r)[0]["profileId"], child_);
  EXPECT_EQ((*r)[0]["wasForceStopped"], false);
  EXPECT_EQ((*r)[1]["date"], "2025-03-01");
  EXPECT_EQ(get_usage_stats(*state_, "2025-03-07", "2025-03-01").value(), Json::array());
}

TEST_F(StatsTest, UsageHistoryKeepsWellFormedDaysOnly) {
  struct Case {
    const char* name;
    Json reply;
    std::optional<Json> days;  // none: the error below
    const char* error;
  };
  const std::vector<Case> cases = {
      {"three days, one without minutes",
       {{"success", true},
        {"days",
         {{{"date", "2025-03-01"}, {"minutes", 45}},
          {{"date", "2025-03-02"}},
          {{"date", "2025-03-03"}, {"minutes", 12.5}}}}},
       Json{{{"date", "2025-03-01"}, {"minutes", 45.0}}, {{"date", "2025-03-03"}, {"minutes", 12.5}}},
       ""},
      {"no days", {{"success", true}}, Json::array(), ""},
      {"days not a list", {{"success", true}, {"days", "x"}}, Json::array(), ""},
      {"refused with a reason", {{"success", false}, {"error", "child_not_found"}}, std::nullopt, "child_not_found"},
      {"refused without one", {{"success", false}}, std::nullopt, "usage_history_failed"},
      {"not an object", Json::array(), std::nullopt, "usage_history_failed"},
  };
  for (const auto& c : cases) {
    auto r = usage_days_from_reply(c.reply);
    if (c.days) {
      ASSERT_TRUE(r.has_value()) << c.name;
      EXPECT_EQ(wire_json(*r), *c.days) << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error().message, c.error) << c.name;
    }
  }
}

TEST_F(StatsTest, UsageHistoryAsksTheBackendOnlyWhenPaired) {
  auto unpaired = get_usage_history(app_, *state_, "2025-03-01", "2025-03-07");
  ASSERT_FALSE(unpaired.has_value());
  EXPECT_EQ(unpaired.error().message, "not_registered");
  EXPECT_TRUE(transport_->sent().empty());

  pair();
  transport_->reply("device_get_child_usage",
                    HttpResponse{200, R"({"success":true,"days":[{"date":"2025-03-01","minutes":30}]})", {}});
  auto r = get_usage_history(app_, *state_, "2025-03-01", "2025-03-07");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(*r, (Json{{{"date", "2025-03-01"}, {"minutes", 30.0}}}));
  EXPECT_EQ(
      transport_->sent("device_get_child_usage")[0].body,
      (nlohmann::json{
          {"p_device_token", "token-1"}, {"p_child_id", child_}, {"p_from", "2025-03-01"}, {"p_to", "2025-03-07"}}));

  transport_->reply("device_get_child_usage",
                    HttpResponse{200, R"({"success":false,"error":"no child for token-1"})", {}});
  EXPECT_EQ(get_usage_history(app_, *state_, "2025-03-01", "2025-03-07").error().message, "no child for [redacted]");

  transport_->reply("device_get_child_usage", HttpResponse{503, "busy", {}});
  EXPECT_EQ(get_usage_history(app_, *state_, "2025-03-01", "2025-03-07").error().message, "API error: busy");
}

}  // namespace
}  // namespace holvanta::testing
