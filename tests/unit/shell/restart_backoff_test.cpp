#include "shell/desktop/restart_backoff.hpp"

#include <gtest/gtest.h>

namespace holvanta::desktop {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RestartBackoff, KeepsDoublingWhileItKeepsEndingAndStartsAfreshAfterACalmRun) {
  RestartBackoff backoff;
  const auto t0 = RestartBackoff::Clock::time_point{} + std::chrono::hours(1);
  struct Case {
    const char* what;
    milliseconds end;  // since t0
    milliseconds wait;
  } cases[] = {
      {"the first end starts it again at once", milliseconds(0), milliseconds(0)},
      {"an end half a second later waits a second", milliseconds(500), seconds(1)},
      {"an end soon after that start waits twice as long", milliseconds(1600), seconds(2)},
      {"and again", milliseconds(3700), seconds(4)},
      {"and again", milliseconds(7800), seconds(8)},
      {"and again", milliseconds(15900), seconds(16)},
      {"and again", milliseconds(32000), seconds(32)},
      {"up to the cap", milliseconds(64100), seconds(60)},
      // The calm is counted from the start the wait led to, not from the end before it.
      {"an end 59 s after a start that waited a minute still waits the cap", milliseconds(183100), seconds(60)},
      {"an end a minute after the last start starts it at once", milliseconds(303200), milliseconds(0)},
      {"then the doubling begins again", milliseconds(304000), seconds(1)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(backoff.after_end(t0 + c.end), c.wait) << c.what << " (" << c.end.count() << " ms)";
}

}  // namespace
}  // namespace holvanta::desktop
