#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/overlay.hpp"
#include "app_fixture.hpp"
#include "core/main_thread.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;
using testing::AppFixture;

TEST(Overlay, QueryValuesAreEncodedByteByByte) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Süre doldu", "S%C3%BCre+doldu"},
      {"a-b.c_d~e", "a-b.c_d~e"},
      {"x&y=z?#/", "x%26y%3Dz%3F%23%2F"},
      {"", ""},
      {"100%", "100%25"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_query_value(c.in), c.out) << c.in;
}

TEST(Overlay, PlacementOnTheMainDisplay) {
  MonitorInfo retina{"m", 0, 0, 2880, 1800, 2.0};
  EXPECT_EQ(overlay_position(retina), std::make_pair(1080, 28));
  EXPECT_EQ(toast_position(retina, 2.0), std::make_pair(2064, 1508));

  MonitorInfo offset{"m", -1920, 100, 1920, 1080, 1.5};
  // 360 x 1.5 = 540; 14 x 1.5 = 21; toast 570 x 177 with a margin of 42.
  EXPECT_EQ(overlay_position(offset), std::make_pair(-1920 + 690, 121));
  EXPECT_EQ(toast_position(offset, 1.5), std::make_pair(-1920 + 1920 - 570 - 42, 100 + 1080 - 177 - 42));

  MonitorInfo tiny{"m", 10, 20, 100, 100, 1.0};
  EXPECT_EQ(toast_position(tiny, 1.0), std::make_pair(38, 48));  // never past the top-left margin
}

using OverlayTest = AppFixture;

TEST_F(OverlayTest, PagesGetEnglishOnlyForALanguageStartingWithEn) {
  struct Case {
    const char* language;
    const char* lang;
  } cases[] = {{"en", "en"}, {"en-GB", "en"}, {"EN", "tr"}, {"de", "tr"}, {"tr", "tr"}};
  for (const auto& c : cases) {
    auto hold = db().lock();
    ASSERT_TRUE(hold->execute("UPDATE settings SET language = ?1 WHERE id = 1", c.language));
    EXPECT_EQ(ui_lang(app), c.lang) << c.language;
  }
  exec("UPDATE settings SET language = NULL WHERE id = 1");  // unreadable row
  EXPECT_EQ(ui_lang(app), "tr");
}

TEST_F(OverlayTest, OverlayWindowIsBuiltHiddenPlacedClickThroughAndShown) {
  auto label = open_overlay_window(app, "eye-break", "eye-break.html?lang=en");
  ASSERT_TRUE(label) << label.error().message;
  EXPECT_EQ(*label, "eye-break");
  auto w = shell->window("eye-break");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->spec.url, "eye-break.html?lang=en");
  EXPECT_EQ(w->spec.title, "Holvanta");
  EXPECT_EQ(w->spec.width, 360);
  EXPECT_EQ(w->spec.height, 64);
  EXPECT_FALSE(w->spec.visible || w->spec.decorations || w->spec.resizable || w->spec.minimizable ||
               w->spec.maximizable || w->spec.focus || w->spec.shadow);
  EXPECT_TRUE(w->spec.transparent && w->spec.closable && w->spec.all_workspaces);
  EXPECT_EQ(w->physical_position, std::make_pair(1080, 28));
  EXPECT_TRUE(w->ignore_cursor_events && w->always_on_top && w->visible);
  EXPECT_EQ(window_calls("eye-break"), (std::vector<std::string>{"position eye-break", "ignore_cursor on eye-break",
                                                                 "always_on_top on eye-break", "show eye-break"}));
}

TEST_F(OverlayTest, ExistingOverlayIsAnsweredUnchangedEvenInOverlayMode) {
  ASSERT_TRUE(open_overlay_window(app, "idle-indicator", "idle-indicator.html?lang=tr&left=5"));
  app.state->overlay_mode->set(true);
  shell->clear_calls();
  auto again = open_overlay_window(app, "idle-indicator", "idle-indicator.html?lang=tr&left=1");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "idle-indicator");
  EXPECT_TRUE(shell->calls().empty());
  EXPECT_EQ(shell->window("idle-indicator")->spec.url, "idle-indicator.html?lang=tr&left=5");

  auto none = open_overlay_window(app, "eye-break", "eye-break.html?lang=tr");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_FALSE(shell->has_window("eye-break"));
}

TEST_F(OverlayTest, OverlayShowFailureIsReported) {
  shell->inject_failure("show", "update-indicator");
  auto r = open_overlay_window(app, "update-indicator", "update-indicator.html");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "injected failure: show");
  EXPECT_TRUE(shell->has_window("update-indicator"));  // the hidden window stays open
}

// A worker that waits for the main thread must not wait for a loop that has ended: quit joins it.
TEST_F(OverlayTest, AWorkerWaitingForTheMainLoopGetsAnErrorWhenTheLoopEnds) {
  for (bool queued_first : {true, false}) {
    auto other = std::make_shared<HeadlessShell>();
    AppHandle handle = app;
    handle.shell = other;
    if (!queued_first) other->end_loop();
    std::promise<Result<std::optional<std::string>>> answer;
    std::thread worker([&] { answer.set_value(open_overlay_window(handle, "eye-break", "eye-break.html")); });
    if (queued_first) {
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (other->queued() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      ASSERT_EQ(other->queued(), 1u);
      other->end_loop();
    }
    auto done = answer.get_future();
    bool ended = done.wait_for(10s) == std::future_status::ready;
    if (!ended) other->run_pending();  // lets a hanging worker finish so the test can report
    worker.join();
    ASSERT_TRUE(ended) << queued_first;
    auto r = done.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kMainLoopEndedText);
    EXPECT_FALSE(other->has_window("eye-break"));
  }
}

TEST_F(OverlayTest, ToastOpensAtTheBottomRightAlsoInOverlayModeAndClosesAfterItsLifetime) {
  app.state->overlay_mode->set(true);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock->wall().time_since_epoch()).count();
  std::string label = "warning-overlay-" + std::to_string(ms);
  std::vector<std::chrono::milliseconds> seen;
  app.sleep_for = [&](std::chrono::nanoseconds d) {
    seen.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
    auto w = shell->window(label);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->spec.url, "overlay-toast.html?title=S%C3%BCre+doldu&body=5+dk&lang=tr");
    EXPECT_EQ(w->spec.width, 380);
    EXPECT_EQ(w->spec.height, 118);
    EXPECT_EQ(w->physical_position, std::make_pair(2064, 1508));
    EXPECT_TRUE(w->visible && w->always_on_top && w->spec.all_workspaces);
    EXPECT_FALSE(w->ignore_cursor_events);
  };
  auto st = show_overlay_notification(app, "Süre doldu", "5 dk", std::nullopt);
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(seen, std::vector<std::chrono::milliseconds>{6200ms});
  EXPECT_FALSE(shell->has_window(label));
}

TEST_F(OverlayTest, ToastLanguageIsPassedAsGivenAndASecondToastInTheSameMillisecondFails) {
  app.sleep_for = [](std::chrono::nanoseconds) {};
  shell->inject_failure("close");  // keep the toasts to look at them
  ASSERT_TRUE(show_overlay_notification(app, "t", "b", std::string("en")));
  auto labels = shell->window_labels();
  auto toast = std::find_if(labels.begin(), labels.end(), [](auto& l) { return l.starts_with("warning-overlay-"); });
  ASSERT_NE(toast, labels.end());
  EXPECT_TRUE(shell->window(*toast)->spec.url.ends_with("&lang=en"));

  auto again = show_overlay_notification(app, "t", "b", std::string(""));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "a window with label `" + *toast + "` already exists");

  clock->advance(1ms);
  ASSERT_TRUE(show_overlay_notification(app, "t", "b", std::string("")));
  bool empty_lang = false;
  for (const auto& l : shell->window_labels()) empty_lang |= shell->window(l)->spec.url.ends_with("&lang=");
  EXPECT_TRUE(empty_lang);
}

}  // namespace
}  // namespace holvanta
