#include <gtest/gtest.h>

#include "app/dock.hpp"
#include "app/process_state.hpp"
#include "app/run_events.hpp"
#include "app/startup.hpp"
#include "app_fixture.hpp"
#include "store/device_config.hpp"
#include "store/settings.hpp"
#include "support/at.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

using testing::last;

using testing::AppFixture;
using P = ActivationPolicy;

class SystemCommandsTest : public AppFixture {
 protected:
  void SetUp() override {
    handle = std::make_shared<AppHandle>(app);
    install_handlers(handle);
  }
  std::shared_ptr<HeadlessShell::InvokeOutcome> call(const std::string& name, Json args = Json::object()) {
    return shell->invoke(name, std::move(args));
  }
  static std::string error_of(const std::shared_ptr<HeadlessShell::InvokeOutcome>& out) {
    return out->err.value_or("<no error>");
  }
  std::shared_ptr<AppHandle> handle;
};

TEST_F(SystemCommandsTest, FrontendReadyShowsOrHidesMainByHiddenMode) {
  struct Case {
    const char* name;
    bool hidden, onboarding, pin, expired;
    bool visible;
  } cases[] = {
      {"normal start", false, false, false, false, true},
      {"hidden mode hides", true, true, true, false, false},
      {"hidden mode shows the expired view", true, true, true, true, true},
      {"hidden mode without a PIN shows", true, true, false, false, true},
      {"hidden mode before onboarding shows", true, false, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_hidden_mode(c.hidden, c.onboarding);
    exec(c.pin ? "UPDATE settings SET pin_hash = 'x' WHERE id = 1"
               : "UPDATE settings SET pin_hash = NULL WHERE id = 1");
    ASSERT_TRUE(c.visible ? shell->hide_window("main") : shell->show_window("main"));
    auto out = call("frontend_ready", {{"isExpired", c.expired}});
    ASSERT_TRUE(out->ok) << error_of(out);
    EXPECT_EQ(shell->window("main")->visible, c.visible);
    if (c.visible) {
      EXPECT_TRUE(shell->window("main")->focused);
    }
    EXPECT_TRUE(app.state->frontend_is_ready->get());
  }
}

TEST_F(SystemCommandsTest, FrontendReadyReportsAFailingWindowOperation) {
  shell->inject_failure("show", "main");
  auto out = call("frontend_ready", {{"isExpired", false}});
  EXPECT_EQ(error_of(out), std::string("injected failure: show"));
  EXPECT_FALSE(shell->window("main")->focused);
}

TEST_F(SystemCommandsTest, FallbackShowLeavesAReadyInterfaceAlone) {
  app.state->frontend_is_ready->set(true);
  delayed_startup_show(app);
  EXPECT_TRUE(shell->calls().empty());
}

TEST_F(SystemCommandsTest, FallbackShowShowsAndFocusesWithoutRestoringOrTouchingTheDock) {
  set_hidden_mode(true, true);
  set_pin();
  shell->set_minimized("main", true);
  delayed_startup_show(app);
  EXPECT_EQ(shell->calls(), (std::vector<std::string>{"show main", "focus main"}));
  EXPECT_TRUE(shell->window("main")->minimized);
  EXPECT_TRUE(shell->activation_policies().empty());
}

TEST_F(SystemCommandsTest, QuitNeedsTheParentAndThenExitsCleanly) {
  set_pin();
  auto refused = call("quit_app");
  EXPECT_EQ(error_of(refused), "parent_auth_required");
  EXPECT_FALSE(app.state->quit_allowed->get());
  shell->run_pending();
  EXPECT_FALSE(shell->exit_code());

  open_parent_session();
  auto out = call("quit_app");
  ASSERT_TRUE(out->ok) << error_of(out);
  EXPECT_TRUE(app.state->quit_allowed->get());
  EXPECT_TRUE(app.process->part<AppProcessState>().exit_started);
  {
    auto hold = db().lock();
    EXPECT_EQ(*hold->query_one<int64_t>("SELECT clean_exit FROM settings WHERE id = 1", sql::first_int64), 1);
  }
  shell->run_pending();  // the exit request goes through because quitting is allowed
  EXPECT_EQ(shell->exit_code(), 0);
}

TEST_F(SystemCommandsTest, AllowQuitWithoutPinLetsTheWindowClose) {
  auto out = call("allow_quit");
  ASSERT_TRUE(out->ok) << error_of(out);
  EXPECT_FALSE(shell->window_event("main", WindowEventKind::CloseRequested));
}

TEST_F(SystemCommandsTest, ShutdownRoutineRunsOnceAndClosesWhatIsOpen) {
  std::string now = timefmt::to_rfc3339_local(clock->wall());
  std::string earlier = timefmt::to_rfc3339_local(clock->wall() - std::chrono::minutes(3));
  exec("INSERT INTO off_timer_logs (id, profile_id, date, start_time) VALUES (1, 'p', '2025-06-15', '" + earlier +
       "')");
  exec("UPDATE settings SET clean_exit = 0 WHERE id = 1");
  RunEvent exit{RunEventKind::Exit};
  on_run_event(app, exit);
  {
    auto hold = db().lock();
    EXPECT_EQ(*hold->query_one<std::string>("SELECT end_time FROM off_timer_logs WHERE id = 1", sql::first_text), now);
  }
  exec("UPDATE settings SET clean_exit = 0 WHERE id = 1");
  on_run_event(app, exit);  // second call: nothing happens
  auto hold = db().lock();
  EXPECT_EQ(*hold->query_one<int64_t>("SELECT clean_exit FROM settings WHERE id = 1", sql::first_int64), 0);
}

TEST_F(SystemCommandsTest, MarkPlannedExitWritesTheMark) {
  for (bool planned : {false, true}) {
    ASSERT_TRUE(call("mark_planned_exit", {{"planned", planned}})->ok);
    auto hold = db().lock();
    EXPECT_EQ(*hold->query_one<int64_t>("SELECT clean_exit FROM settings WHERE id = 1", sql::first_int64),
              planned ? 1 : 0);
  }
}

TEST_F(SystemCommandsTest, WindowCommandsWithoutMainAnswerNotFound) {
  ASSERT_TRUE(shell->close_window("main"));
  for (auto name : {"hide_window", "show_window"}) EXPECT_EQ(error_of(call(name)), "Main window not found") << name;
  auto overlay = call("set_overlay_mode", {{"enable", true}});
  EXPECT_EQ(error_of(overlay), "Main window not found");
  EXPECT_TRUE(app.state->overlay_mode->get());
  EXPECT_EQ(last(shell->activation_policies()), P::Regular);
}

TEST_F(SystemCommandsTest, ShowWindowRestoresAMinimisedWindow) {
  shell->set_minimized("main", true);
  auto out = call("show_window");
  ASSERT_TRUE(out->ok) << error_of(out);
  auto w = shell->window("main");
  EXPECT_TRUE(w->visible && w->focused && !w->minimized);
  EXPECT_EQ(last(shell->activation_policies()), P::Regular);

  shell->inject_failure("unminimize", "main");
  EXPECT_EQ(error_of(call("show_window")), "injected failure: unminimize");
  ASSERT_TRUE(call("hide_window")->ok);
  EXPECT_FALSE(shell->window("main")->visible);
}

TEST_F(SystemCommandsTest, OverlayModeSendsItsWindowStepsInOrderDespiteFailures) {
  shell->inject_failure("resizable off", "main");
  ASSERT_TRUE(call("set_overlay_mode", {{"enable", true}})->ok);
  EXPECT_EQ(window_calls("main"),
            (std::vector<std::string>{"show main", "focus main", "resizable off main", "always_on_top on main",
                                      "fullscreen on main", "focus main"}));
  shell->clear_calls();
  ASSERT_TRUE(call("set_overlay_mode", {{"enable", false}})->ok);
  EXPECT_EQ(window_calls("main"),
            (std::vector<std::string>{"always_on_top off main", "fullscreen off main", "resizable on main",
                                      "closable on main", "minimizable on main", "skip_taskbar off main", "show main",
                                      "focus main"}));
  EXPECT_FALSE(app.state->overlay_mode->get());
}

TEST_F(SystemCommandsTest, SupabaseCredentialsNeedTheParentAndASafeUrl) {
  set_pin();
  auto refused = call("set_supabase_credentials", {{"url", "https://a.example"}, {"anonKey", "k"}});
  EXPECT_EQ(error_of(refused), "parent_auth_required");
  EXPECT_TRUE(load_device_config(db())->supabase_url.empty());

  open_parent_session();
  struct Case {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://project.example.co", true},
      {"HTTPS://Project.Example.co/path", true},
      {"http://127.0.0.1:54321", true},
      {"http://127.9.8.7", true},
      {"http://localhost:8000/", true},
      {"http://[::1]:8080", true},
      {"HTTP://LocalHost:8000", true},
      {"http://project.example.co", false},
      {"http://127.0.0.1.evil.example", false},
      {"http://127.0.0.1@evil.example", false},
      {"ftp://127.0.0.1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto out = call("set_supabase_credentials", {{"url", c.url}, {"anonKey", ""}});
    EXPECT_EQ(out->ok.has_value(), c.accepted) << c.url << ": " << error_of(out);
    if (c.accepted) {
      EXPECT_EQ(load_device_config(db())->supabase_url, c.url);
    } else {
      EXPECT_TRUE(error_of(out).starts_with("Invalid backend URL: ")) << c.url;
      EXPECT_NE(load_device_config(db())->supabase_url, c.url);
    }
  }
}

TEST_F(SystemCommandsTest, AdminAnswerIsWorkedOutOnceForTheProcess) {
  platform->set([](FakePlatform::Answers& a) { a.admin = true; });
  EXPECT_EQ(*call("is_os_user_admin")->ok, Json(true));
  platform->set([](FakePlatform::Answers& a) { a.admin = false; });
  EXPECT_EQ(*call("is_os_user_admin")->ok, Json(true));

  handle->process = std::make_shared<ProcessState>();  // a new run of the program
  platform->set([](FakePlatform::Answers& a) { a.admin = std::nullopt; });
  EXPECT_TRUE(call("is_os_user_admin")->ok->is_null());
}

TEST_F(SystemCommandsTest, AccessibilityPermissionPair) {
  platform->set([](FakePlatform::Answers& a) { a.accessibility_trusted = false; });
  EXPECT_EQ(*call("check_macos_accessibility_permission")->ok, (Json{{"trusted", false}}));
  EXPECT_TRUE(platform->requests().empty());

  EXPECT_TRUE(call("request_macos_accessibility_permission")->ok->is_null());
  platform->set([](FakePlatform::Answers& a) { a.open_settings_result = fail("No such file or directory"); });
  EXPECT_EQ(error_of(call("request_macos_accessibility_permission")),
            "Failed to open System Settings: No such file or directory");
  EXPECT_EQ(platform->requests(), (std::vector<std::string>{"prompt_accessibility", "open_accessibility_settings",
                                                            "prompt_accessibility", "open_accessibility_settings"}));
}

TEST_F(SystemCommandsTest, LogOutAndShutDownAreHandedToThePlatform) {
  EXPECT_TRUE(call("system_logout")->ok->is_null());
  EXPECT_TRUE(call("system_shutdown")->ok->is_null());
  EXPECT_EQ(platform->requests(), (std::vector<std::string>{"logout", "shutdown"}));
}

TEST_F(SystemCommandsTest, SiteTrackingFollowsTheActiveProfile) {
  EXPECT_EQ(*call("is_site_tracking_on")->ok, Json(false));
  exec("UPDATE profile_settings SET track_sites = 1");
  std::string child;
  {
    auto hold = db().lock();
    child = *hold->query_one<std::string>("SELECT id FROM profiles LIMIT 1", sql::first_text);
  }
  app.state->active_profile_id->set(child);
  EXPECT_EQ(*call("is_site_tracking_on")->ok, Json(true));
  app.state->active_profile_id->set(std::string("gone"));
  EXPECT_EQ(*call("is_site_tracking_on")->ok, Json(false));
}

}  // namespace
}  // namespace holvanta
