#include "shell/desktop/start_environment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "support/scoped_env.hpp"

namespace holvanta::desktop {
namespace {

using Entries = std::vector<std::string>;

TEST(StartEnvironment, WhatAStartLeavesAndWhatItStartsAgainWith) {
  struct Case {
    const char* name;
    bool keep_inspector;
    Entries env;
    StartStep step;
    Entries environment;
    Entries removed;
  } cases[] = {
      {"an ordinary desktop", false, {"HOME=/h", "GTK_IM_MODULE=ibus", "NO_AT_BRIDGE=1"}, StartStep::Run, {}, {}},
      {"a preloaded library",
       false,
       {"HOME=/h", "LD_PRELOAD=/tmp/x.so", "DISPLAY=:0"},
       StartStep::Restart,
       {"HOME=/h", "DISPLAY=:0", "HOLVANTA_START_CLEANED=LD_PRELOAD"},
       {"LD_PRELOAD"}},
      {"the toolkit's inspector, modules and a time zone",
       false,
       {"GTK_DEBUG=interactive", "GTK3_MODULES=/tmp/m.so", "GIO_EXTRA_MODULES=/tmp", "TZ=Pacific/Kiritimati", "A=1"},
       StartStep::Restart,
       {"A=1", "HOLVANTA_START_CLEANED=GTK_DEBUG,GTK3_MODULES,GIO_EXTRA_MODULES,TZ"},
       {"GTK_DEBUG", "GTK3_MODULES", "GIO_EXTRA_MODULES", "TZ"}},
      {"an empty value counts",
       false,
       {"LD_LIBRARY_PATH="},
       StartStep::Restart,
       {"HOLVANTA_START_CLEANED=LD_LIBRARY_PATH"},
       {"LD_LIBRARY_PATH"}},
      {"the engine's inspector",
       false,
       {"WEBKIT_INSPECTOR_SERVER=127.0.0.1:9"},
       StartStep::Restart,
       {"HOLVANTA_START_CLEANED=WEBKIT_INSPECTOR_SERVER"},
       {"WEBKIT_INSPECTOR_SERVER"}},
      {"the engine's inspector, kept for WebDriver",
       true,
       {"WEBKIT_INSPECTOR_SERVER=127.0.0.1:9"},
       StartStep::Run,
       {},
       {}},
      {"the restart",
       false,
       {"HOME=/h", "HOLVANTA_START_CLEANED=LD_PRELOAD,TZ"},
       StartStep::Run,
       {},
       {"LD_PRELOAD", "TZ"}},
      {"the restart with a variable set since",
       false,
       {"HOLVANTA_START_CLEANED=TZ", "GTK_DEBUG=all"},
       StartStep::Run,
       {},
       {"TZ", "GTK_DEBUG"}},
      {"a loader variable that survived the restart",
       false,
       {"HOLVANTA_START_CLEANED=LD_AUDIT", "LD_AUDIT=/a.so"},
       StartStep::Refuse,
       {},
       {"LD_AUDIT"}},
      {"a mark set by hand beside a preload",
       false,
       {"HOLVANTA_START_CLEANED", "LD_PRELOAD=/x.so"},
       StartStep::Refuse,
       {},
       {"LD_PRELOAD"}},
  };
  for (const auto& c : cases) {
    const StartPlan plan = plan_start(c.env, c.keep_inspector);
    EXPECT_EQ(plan.step, c.step) << c.name;
    EXPECT_EQ(plan.environment, c.environment) << c.name;
    EXPECT_EQ(plan.removed, c.removed) << c.name;
  }
}

TEST(StartEnvironment, TheRestartedProcessDropsTheMarkAndAnythingSetSince) {
  testing::ScopedEnv env{{"HOLVANTA_START_CLEANED", "LD_PRELOAD"},
                         {"GTK_DEBUG", "interactive"},
                         {"GTK_IM_MODULE", "ibus"},
                         {"LD_PRELOAD", std::nullopt},
                         {"LD_AUDIT", std::nullopt},
                         {"LD_LIBRARY_PATH", std::nullopt},
                         {"TZ", std::nullopt}};
  const StartEnvironment start = clean_start_environment(nullptr, false);
  EXPECT_TRUE(start.restarted);
  EXPECT_FALSE(start.refused);
  ASSERT_FALSE(start.removed.empty());
  EXPECT_EQ(start.removed.front(), "LD_PRELOAD");
  EXPECT_NE(std::find(start.removed.begin(), start.removed.end(), "GTK_DEBUG"), start.removed.end());
  EXPECT_EQ(std::getenv("HOLVANTA_START_CLEANED"), nullptr);
  EXPECT_EQ(std::getenv("GTK_DEBUG"), nullptr);
  ASSERT_NE(std::getenv("GTK_IM_MODULE"), nullptr);  // input methods keep working
}

}  // namespace
}  // namespace holvanta::desktop
