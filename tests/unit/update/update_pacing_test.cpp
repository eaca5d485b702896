// The loop's waits, the progress throttle and the relaunch helper's bundle rule.
#include <gtest/gtest.h>

#include "update/relaunch.hpp"
#include "update/update_pacing.hpp"

namespace holvanta::update {
namespace {

using namespace std::chrono_literals;

TEST(UpdateBackoff, FailedPassesUseTheListOnceForTheLifeOfTheProcess) {
  struct Pass {
    bool failed;
    std::chrono::seconds wait;
  };
  const Pass passes[] = {
      {false, 900s}, {true, 20s},  {true, 60s},  {false, 900s},  // a success does not restart the list
      {true, 180s},  {true, 300s}, {true, 900s}, {true, 900s},  {false, 900s}, {true, 900s},
  };
  UpdateBackoff backoff;
  int i = 0;
  for (const auto& p : passes) EXPECT_EQ(backoff.after_pass(p.failed), p.wait) << "pass " << i++;
}

TEST(ProgressThrottle, ReportsTheFirstChunkThenAtMostEvery250Milliseconds) {
  const MonoTime t0{std::chrono::hours(1)};
  struct Chunk {
    std::chrono::milliseconds at;
    uint64_t length;
    std::optional<uint64_t> reported;  // the running sum in the report, when one goes out
    std::optional<double> fraction;
  };
  const Chunk chunks[] = {
      {0ms, 100, 100, 0.1},     {10ms, 100, std::nullopt, std::nullopt},  {249ms, 100, std::nullopt, std::nullopt},
      {250ms, 100, 400, 0.4},   {499ms, 300, std::nullopt, std::nullopt}, {800ms, 200, 900, 0.9},
      {1100ms, 500, 1400, 1.0},  // more than announced: the fraction stops at 1
  };
  ProgressThrottle throttle(t0);
  for (const auto& c : chunks) {
    auto r = throttle.on_chunk(c.length, 1000, t0 + c.at);
    ASSERT_EQ(r.has_value(), c.reported.has_value()) << c.at.count();
    if (!r) continue;
    EXPECT_EQ(r->downloaded, *c.reported);
    EXPECT_EQ(r->total, 1000u);
    ASSERT_TRUE(r->fraction);
    EXPECT_DOUBLE_EQ(*r->fraction, *c.fraction);
  }
}

TEST(ProgressThrottle, WithoutAKnownTotalThereIsNoFraction) {
  const MonoTime t0{std::chrono::hours(1)};
  for (std::optional<uint64_t> total : {std::optional<uint64_t>(), std::optional<uint64_t>(0)}) {
    ProgressThrottle throttle(t0);
    auto r = throttle.on_chunk(10, total, t0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->total, total);
    EXPECT_FALSE(r->fraction);
  }
}

TEST(RelaunchHelper, OnlyAProgramInsideABundleGetsOne) {
  struct Case {
    const char* executable;
    const char* bundle;  // nullptr: no helper
  };
  const Case cases[] = {
      {"/Applications/Holvanta.app/Contents/MacOS/holvanta", "/Applications/Holvanta.app"},
      {"/Applications/Outer.app/Inner.app/Contents/MacOS/x", "/Applications/Outer.app/Inner.app"},
      {"/Applications/Holvanta.app/../Other/holvanta", "/Applications/Holvanta.app"},
      {"/usr/local/bin/holvanta", nullptr},
      {"/opt/.app/holvanta", nullptr},  // no stem
      {"/opt/Holvanta.APP/holvanta", nullptr},
      {"/opt/holvanta.application/holvanta", nullptr},
  };
  for (const auto& c : cases) {
    auto bundle = find_app_bundle(c.executable);
    if (c.bundle) {
      ASSERT_TRUE(bundle) << c.executable;
      EXPECT_EQ(*bundle, c.bundle);
    } else {
      EXPECT_FALSE(bundle) << c.executable;
    }
  }
  auto args = relaunch_helper_args(4242, "/A.app/Contents/MacOS/a", "/A.app");
  EXPECT_EQ(args, (std::vector<std::string>{"/bin/sh", "-c", kRelaunchScript, "holvanta-relaunch", "4242",
                                            "/A.app/Contents/MacOS/a", "/A.app", "15"}));
}

}  // namespace
}  // namespace holvanta::update
