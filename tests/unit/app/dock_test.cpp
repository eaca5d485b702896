#include <gtest/gtest.h>

#include <thread>

#include "app/dock.hpp"
#include "app/run_events.hpp"
#include "app/tray.hpp"
#include "app_fixture.hpp"
#include "support/at.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

using testing::last;

using namespace std::chrono_literals;
using testing::AppFixture;
using P = ActivationPolicy;

TEST(DockDecision, WantedIconFromItsInputs) {
  struct Case {
    DockInputs in;
    DockIcon want;
  } cases[] = {
      {{}, DockIcon::Shown},
      {{.hidden_mode = true, .onboarding_completed = true, .pin_stored = true}, DockIcon::Hidden},
      {{.hidden_mode = true, .onboarding_completed = true, .pin_stored = false}, DockIcon::Shown},
      {{.hidden_mode = true, .onboarding_completed = false, .pin_stored = true}, DockIcon::Shown},
      {{.overlay_mode = true, .hidden_mode = true, .onboarding_completed = true, .pin_stored = true}, DockIcon::Shown},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(wanted_dock_icon(cases[i].in), cases[i].want) << i;
}

class DockTest : public AppFixture {
 protected:
  void hidden_mode_with_pin() {
    set_hidden_mode(true, true);
    set_pin();
  }
};

TEST_F(DockTest, SamePolicyIsSentOnceAndAVisibleMainWindowComesBack) {
  ASSERT_TRUE(shell->show_window("main"));
  apply_dock_policy(app);
  apply_dock_policy(app);
  EXPECT_EQ(shell->activation_policies(), std::vector<P>{P::Regular});

  hidden_mode_with_pin();
  shell->clear_calls();
  apply_dock_policy(app);
  EXPECT_EQ(shell->activation_policies(), (std::vector<P>{P::Regular, P::Accessory}));
  EXPECT_EQ(shell->calls(), (std::vector<std::string>{"policy accessory", "show main", "focus main"}));
}

TEST_F(DockTest, RefusedPolicyIsLoggedAndTriedAgainNextTime) {
  shell->inject_failure("activation_policy");
  apply_dock_policy(app);
  EXPECT_TRUE(logs.has("[Dock] could not change the Dock icon: injected failure: activation_policy"));
  shell->clear_failures();
  apply_dock_policy(app);
  EXPECT_EQ(shell->activation_policies(), std::vector<P>{P::Regular});
}

TEST_F(DockTest, QueuedPolicyOvertakenByANewerDecisionIsDropped) {
  hidden_mode_with_pin();
  std::thread([&] { apply_dock_policy(app); }).join();  // queued: hidden
  EXPECT_TRUE(shell->activation_policies().empty());
  set_hidden_mode(false, true);
  apply_dock_policy(app);  // on the main thread: shown, at once
  shell->run_pending();
  EXPECT_EQ(shell->activation_policies(), std::vector<P>{P::Regular});
}

// The tray speaks the interface's language and follows a change of it.
TEST_F(DockTest, TheTrayIsInTheChosenLanguageAndFollowsAChange) {
  ASSERT_TRUE(build_tray(app));
  EXPECT_EQ(shell->tray_tooltip(), "Holvanta - Ebeveyn Kontrol");
  SettingsUpdate english;
  english.language = "en";
  ASSERT_TRUE(update_settings_and_tray(app, *app.state, english));
  shell->run_pending();
  EXPECT_EQ(shell->tray_tooltip(), "Holvanta - Parental Control");
  std::vector<std::string> texts;
  for (const auto& item : shell->tray_items()) texts.push_back(item.id + " " + item.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"show Show", "parent Parent Panel", "quit Quit"}));

  // Another setting leaves the tray alone.
  SettingsUpdate other;
  other.hidden_mode = false;
  ASSERT_TRUE(update_settings_and_tray(app, *app.state, other));
  shell->clear_calls();
  shell->run_pending();
  for (const auto& call : shell->calls()) EXPECT_FALSE(call.starts_with("tray")) << call;
}

TEST_F(DockTest, ReopenInHiddenModeShowsTheWindowAndKeepsTheIconHidden) {
  hidden_mode_with_pin();
  apply_dock_policy(app);
  shell->set_minimized("main", true);
  RunEvent reopen{RunEventKind::Reopen};
  on_run_event(app, reopen);
  auto w = shell->window("main");
  EXPECT_TRUE(w->visible && w->focused && !w->minimized);
  EXPECT_EQ(shell->activation_policies(), std::vector<P>{P::Accessory});
}

TEST_F(DockTest, ExitRequestsGoAheadOnlyWhenAllowedOrRestarting) {
  struct Case {
    bool allowed;
    std::optional<int> code;
    bool refused;
  } cases[] = {{false, 0, true}, {false, std::nullopt, true}, {false, 2147483647, false}, {true, 0, false}};
  for (const auto& c : cases) {
    app.state->quit_allowed->set(c.allowed);
    bool prevent = false;
    RunEvent ev{RunEventKind::ExitRequested, c.code, &prevent};
    on_run_event(app, ev);
    EXPECT_EQ(prevent, c.refused) << c.allowed << " " << c.code.value_or(-1);
  }
}

TEST_F(DockTest, ClosingMainIsRefusedWithCloseRequestedUnlessQuitIsAllowed) {
  std::function<void(WindowEvent&)> handler = [&](WindowEvent& ev) { on_window_event(app, ev); };
  shell->set_window_event_handler(handler);
  EXPECT_TRUE(shell->window_event("main", WindowEventKind::CloseRequested));
  auto emitted = shell->emitted();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].event, "close-requested");
  EXPECT_FALSE(emitted[0].target);
  EXPECT_TRUE(emitted[0].payload.is_null());

  WindowSpec other;
  other.label = "eye-break";
  shell->add_window(other, true);
  EXPECT_FALSE(shell->window_event("eye-break", WindowEventKind::CloseRequested));

  app.state->quit_allowed->set(true);
  EXPECT_FALSE(shell->window_event("main", WindowEventKind::CloseRequested));
  EXPECT_FALSE(shell->has_window("main"));
  EXPECT_EQ(shell->emitted().size(), 1u);
}

TEST_F(DockTest, ClosingMainOnceQuitIsAllowedEndsTheAgent) {
  shell->set_window_event_handler([&](WindowEvent& ev) { on_window_event(app, ev); });
  shell->set_run_event_handler([&](RunEvent& ev) { on_run_event(app, ev); });
  app.state->quit_allowed->set(true);
  EXPECT_FALSE(shell->window_event("main", WindowEventKind::CloseRequested));
  shell->run_pending();
  EXPECT_EQ(shell->exit_code(), 0);
}

TEST_F(DockTest, TrayIgnoresEveryChoiceInOverlayModeAndQuitTellsWhetherTheWindowWasHidden) {
  app.state->overlay_mode->set(true);
  for (auto id : {"show", "parent", "quit"}) tray_menu_handler(app, id);
  EXPECT_TRUE(shell->calls().empty());
  EXPECT_TRUE(shell->emitted().empty());

  app.state->overlay_mode->set(false);
  tray_menu_handler(app, "quit");  // hidden before
  ASSERT_TRUE(shell->window("main")->visible);
  tray_menu_handler(app, "quit");  // visible before
  auto emitted = shell->emitted();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].event, "request-quit");
  EXPECT_EQ(emitted[0].payload, Json(true));
  EXPECT_EQ(emitted[1].payload, Json(false));

  // A failed visibility read counts as visible.
  shell->inject_failure("visible", "main");
  tray_menu_handler(app, "quit");
  EXPECT_EQ(last(shell->emitted()).payload, Json(false));
}

// The page opens the parent's side in place (a reload would end parent mode); a page without the
// hook is loaded at the PIN entry.
TEST_F(DockTest, TrayParentItemAsksThePageForTheParentPanel) {
  tray_menu_handler(app, "parent");
  EXPECT_TRUE(shell->window("main")->visible);
  EXPECT_EQ(shell->scripts(), (std::vector<std::pair<std::string, std::string>>{
                                  {"main",
                                   "window.__holvantaOpenParentPanel ? window.__holvantaOpenParentPanel() : "
                                   "window.location.assign('/pin-entry')"}}));
}

}  // namespace
}  // namespace holvanta
