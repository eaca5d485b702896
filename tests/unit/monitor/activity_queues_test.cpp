#include <gtest/gtest.h>

#include "monitor/activity_monitor.hpp"

namespace holvanta {
namespace {

ActivitySegment seg(int n) {
  ActivitySegment s;
  s.app_id = "mac:bundle:app" + std::to_string(n);
  s.duration_seconds = n;
  return s;
}

std::vector<int64_t> order(const std::vector<ActivitySegment>& v) {
  std::vector<int64_t> out;
  for (const auto& s : v) out.push_back(s.duration_seconds);
  return out;
}

TEST(UploadQueue, AFailedUploadGoesBackInFrontAndTheBoundDropsTheOldest) {
  struct Case {
    const char* name;
    int taken;
    int queued_meanwhile;
    std::vector<int64_t> head;  // the first records after the requeue
    size_t size;
  };
  // Taken records are numbered from 1, records queued meanwhile from 10001.
  const Case cases[] = {
      {"three back before one newer", 3, 1, {1, 2, 3, 10001}, 4},
      {"20 back beside 1990 newer keep 2000: the 10 oldest go", 20, 1990, {11, 12}, 2000},
      {"1999 back beside 5 newer keep the newest 2000", 1999, 5, {5, 6}, 2000},
  };
  for (const auto& c : cases) {
    ActivityMonitor m;
    for (int i = 1; i <= c.taken; ++i) m.segments().push(seg(i));
    auto taken = take_activity_events(m);
    ASSERT_EQ(taken.size(), static_cast<size_t>(c.taken)) << c.name;
    EXPECT_EQ(m.segments().size(), 0u) << c.name;
    for (int i = 1; i <= c.queued_meanwhile; ++i) m.segments().push(seg(10000 + i));
    requeue_activity_events(m, std::move(taken));
    auto all = order(take_activity_events(m));
    ASSERT_EQ(all.size(), c.size) << c.name;
    EXPECT_EQ(std::vector<int64_t>(all.begin(), all.begin() + static_cast<long>(c.head.size())), c.head) << c.name;
    EXPECT_EQ(all.back(), c.queued_meanwhile ? 10000 + c.queued_meanwhile : c.taken) << c.name;
  }
}

TEST(UploadQueue, AFullQueueDropsItsOldestOnPush) {
  BoundedQueue<int> q(3);
  for (int i = 1; i <= 5; ++i) q.push(i);
  EXPECT_EQ(q.take_all(), (std::vector<int>{3, 4, 5}));
}

TEST(ActiveAppSlot, HoldsOnlyTheNewestReportUntilTaken) {
  ActivityMonitor m;
  EXPECT_FALSE(take_active_app_update(m));
  offer_active_app_update(m, {.app_id = "mac:bundle:a"});
  offer_active_app_update(m, {.app_id = "mac:bundle:b"});
  auto u = take_active_app_update(m);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->app_id, "mac:bundle:b");
  EXPECT_FALSE(take_active_app_update(m));
}

TEST(Restrictions, OnlyBlockRulesCountTheLaterWinsAndAnEmptyListLiftsAll) {
  ActivityMonitor m;
  replace_restrictions(
      m, {{"a", "A", "block", std::nullopt}, {"b", "B", "allow", std::nullopt}, {"a", "A2", "block", "a-proc"}});
  auto blocked = m.blocked_rules();
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_EQ(blocked.at("a").display_name, "A2");
  EXPECT_EQ(blocked.at("a").app_match, "a-proc");
  replace_restrictions(m, {});
  EXPECT_TRUE(m.blocked_rules().empty());
}

}  // namespace
}  // namespace holvanta
