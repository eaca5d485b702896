// The self-update flow on a headless shell: an install's events, notice and restart, a failed
// install's way back, the install lock, the automatic-update loop's passes, the post-update notice.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "app/overlay.hpp"
#include "release_server.hpp"
#include "store/settings.hpp"
#include "support/at.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"
#include "update/auto_update_loop.hpp"
#include "update/relaunch.hpp"
#include "update/replace.hpp"
#include "update/self_update.hpp"

namespace holvanta {
namespace {

using testing::last;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using holvanta::testing::ReleaseServer;
using holvanta::testing::RouteScript;

// Large and incompressible enough to arrive in several chunks.
const std::string& new_program() {
  static const std::string program = [] {
    std::string p = "new program\n";
    uint32_t x = 2463534242u;
    for (int i = 0; i < 400'000; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      p.push_back(static_cast<char>(x & 0xff));
    }
    return p;
  }();
  return program;
}

class SelfUpdateTest : public ::testing::Test {
 protected:
  SelfUpdateTest() {
    exe_ = install_.path() / "holvanta";
    holvanta::testing::write_file(exe_, "old", 0755);
    app().sleep_for = [this](std::chrono::nanoseconds d) {
      std::lock_guard lock(mu_);
      sleeps_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
    };
  }

  AppHandle& app() { return test_.app; }
  HeadlessShell& shell() { return *test_.shell; }

  std::shared_ptr<SelfUpdate> self_update(const fs::path& exe) {
    SelfUpdateHooks hooks;
    hooks.open_overlay = [](const AppHandle& a, const std::string& label, const std::string& url) {
      return open_overlay_window(a, label, url);
    };
    hooks.overlay_lang = [](const AppHandle& a) { return ui_lang(a); };
    hooks.start_detached = [this](const std::vector<std::string>& argv) {
      helpers_.push_back(argv);
      return Status{};
    };
    hooks.own_pid = 4242;
    return std::make_shared<SelfUpdate>(server_.updater(exe), hooks);
  }
  std::shared_ptr<SelfUpdate> self_update() { return self_update(exe_); }

  void publish_good(RouteScript script = {}) {
    server_.backend().clear_scripts();
    auto archive = ReleaseServer::program_archive(new_program());
    server_.publish(archive, ReleaseServer::key().sign(archive), script);
  }

  update::UpdateRecord found(SelfUpdate& su) {
    auto r = su.check_update();
    if (!r || !*r) throw std::runtime_error("no release found");
    return **r;
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> out;
    for (auto& e : test_.shell->emitted()) out.push_back(e.event);
    return out;
  }

  std::vector<std::string> notice_scripts() const {
    std::vector<std::string> out;
    for (auto& [label, script] : test_.shell->scripts())
      if (label == kUpdateNoticeLabel) out.push_back(script);
    return out;
  }

  int64_t clean_exit() {
    auto hold = test_.db().lock();
    auto v = hold->query_one<int64_t>("SELECT clean_exit FROM settings WHERE id = 1", sql::first_int64);
    return v ? *v : -1;
  }

  ReleaseServer server_;
  holvanta::testing::TestApp test_;
  holvanta::testing::TempDir install_{"holvanta-install"};
  fs::path exe_;
  std::mutex mu_;
  std::vector<std::chrono::milliseconds> sleeps_;  // guarded by mu_
  std::vector<std::vector<std::string>> helpers_;
};

TEST_F(SelfUpdateTest, AnInstallReportsItselfShowsTheNoticeAndRestartsIntoTheNewVersion) {
  publish_good();
  auto su = self_update();
  (void)set_clean_exit(test_.db(), 0);
  ASSERT_TRUE(su->install_available_update(app(), found(*su)));

  EXPECT_EQ(holvanta::testing::read_file(exe_), new_program());
  EXPECT_EQ(event_names(), (std::vector<std::string>{"update-installing", "update-progress", "update-downloaded"}))
      << "the clock stands still: only the first chunk is reported";
  auto emitted = shell().emitted();
  EXPECT_EQ(emitted[0].payload, "1.0.38");
  const auto size = ReleaseServer::program_archive(new_program()).size();
  EXPECT_EQ(emitted[1].payload["total"], size);
  EXPECT_GT(emitted[1].payload["downloaded"].get<uint64_t>(), 0u);
  EXPECT_TRUE(emitted[2].payload.is_null());

  auto notice = shell().window(kUpdateNoticeLabel);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->spec.url, "update-indicator.html?lang=tr&state=updating&version=1.0.38");
  auto scripts = notice_scripts();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_TRUE(scripts[0].starts_with("window.__progress && window.__progress(0.") && scripts[0].size() == 45)
      << scripts[0];
  EXPECT_EQ(scripts[1], "window.__installing && window.__installing()");

  EXPECT_EQ(clean_exit(), 1);
  EXPECT_TRUE(app().state->quit_allowed->get());
  EXPECT_EQ(sleeps_, std::vector<std::chrono::milliseconds>{2500ms});
  EXPECT_TRUE(shell().restarted());
  EXPECT_TRUE(helpers_.empty()) << "outside an .app bundle no relaunch helper starts";
}

TEST_F(SelfUpdateTest, InsideAnAppBundleTheRelaunchHelperStartsBeforeTheRestart) {
  const fs::path exe = install_.path() / "Holvanta.app/Contents/MacOS/holvanta";
  fs::create_directories(exe.parent_path());
  holvanta::testing::write_file(exe, "old", 0755);
  publish_good();
  auto su = self_update(exe);
  ASSERT_TRUE(su->install_available_update(app(), found(*su)));
  ASSERT_EQ(helpers_.size(), 1u);
  EXPECT_EQ(helpers_[0], update::relaunch_helper_args(4242, exe, install_.path() / "Holvanta.app"));
  EXPECT_TRUE(shell().restarted());
}

TEST_F(SelfUpdateTest, AFailedInstallTakesEverythingBackAndFreesTheLock) {
  auto archive = ReleaseServer::program_archive(new_program());
  std::string tampered = archive;
  tampered[tampered.size() / 2] ^= 1;
  server_.publish(tampered, ReleaseServer::key().sign(archive));
  auto su = self_update();
  (void)set_clean_exit(test_.db(), 0);

  auto st = su->install_available_update(app(), found(*su));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "install failed: signature verification failed");
  EXPECT_EQ(holvanta::testing::read_file(exe_), "old");
  auto emitted = shell().emitted();
  ASSERT_EQ(emitted.back().event, "update-failed");
  EXPECT_EQ(emitted.back().payload, "signature verification failed");
  EXPECT_EQ(clean_exit(), 0);
  EXPECT_FALSE(app().state->quit_allowed->get());
  EXPECT_FALSE(shell().restarted());
  EXPECT_EQ(last(notice_scripts()), "window.__out && window.__out()");
  EXPECT_FALSE(shell().window(kUpdateNoticeLabel)) << "closed 500 ms after it started leaving";
  EXPECT_EQ(sleeps_, std::vector<std::chrono::milliseconds>{500ms});

  publish_good();
  shell().clear_calls();
  EXPECT_TRUE(su->install_available_update(app(), found(*su))) << "the lock was released";
  EXPECT_EQ(holvanta::testing::read_file(exe_), new_program());
}

TEST_F(SelfUpdateTest, ASecondInstallWhileOneRunsIsRefusedSilently) {
  RouteScript slow;
  slow.delay = 1500ms;
  publish_good(slow);
  auto su = self_update();
  auto release = found(*su);
  auto first = std::async(std::launch::async, [&] { return su->install_available_update(app(), release); });
  // The test thread is the shell's main thread: it runs the window work the install posts.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (event_names().empty() && std::chrono::steady_clock::now() < deadline) shell().run_pending();
  ASSERT_EQ(event_names(), std::vector<std::string>{"update-installing"});
  EXPECT_TRUE(su->install_available_update(app(), release));
  EXPECT_EQ(event_names(), std::vector<std::string>{"update-installing"}) << "nothing emitted by the refused one";
  while (first.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < deadline)
    shell().run_pending();
  ASSERT_EQ(first.wait_for(0s), std::future_status::ready);
  auto done = first.get();
  EXPECT_TRUE(done) << done.error().message;
}

TEST_F(SelfUpdateTest, UnderOverlayModeTheInstallRunsWithoutANotice) {
  RouteScript chunked;
  chunked.no_length = true;
  publish_good(chunked);
  app().state->overlay_mode->set(true);
  auto su = self_update();
  ASSERT_TRUE(su->install_available_update(app(), found(*su)));
  EXPECT_FALSE(shell().window(kUpdateNoticeLabel));
  EXPECT_TRUE(notice_scripts().empty());
  for (auto& e : shell().emitted()) {
    if (e.event == "update-progress") {
      EXPECT_TRUE(e.payload["total"].is_null());
    }
  }
  EXPECT_TRUE(shell().restarted());
}

TEST_F(SelfUpdateTest, ThePostUpdateNoticeShowsTheRunningVersionThenLeaves) {
  auto su = self_update();
  su->show_post_update_notice(app(), "1.0.37");
  EXPECT_EQ(sleeps_, (std::vector<std::chrono::milliseconds>{2000ms, 6000ms, 500ms}));
  auto calls = shell().calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      "create update-indicator update-indicator.html?lang=tr&state=updated&version=1.0.37"),
            calls.end());
  EXPECT_EQ(notice_scripts(), std::vector<std::string>{"window.__out && window.__out()"});
  EXPECT_FALSE(shell().window(kUpdateNoticeLabel));
}

TEST_F(SelfUpdateTest, TheNewProgramConfirmsItsStartByDroppingThePreviousVersion) {
  holvanta::testing::write_file(update::previous_path(exe_), "old", 0755);
  auto su = self_update();
  EXPECT_TRUE(su->confirm_started());
  EXPECT_FALSE(fs::exists(update::previous_path(exe_)));
  EXPECT_FALSE(su->confirm_started());
}

TEST_F(SelfUpdateTest, TheLoopChecksOnlyWhileAutomaticUpdatesAreOnAndBacksOffOnErrors) {
  auto su = self_update();
  AutoUpdateLoop loop(app(), su);
  struct Pass {
    const char* what;
    bool auto_update;
    int feed_status;  // 0: a feed with nothing newer
    std::chrono::seconds wait;
    size_t feed_requests;
  };
  const Pass passes[] = {
      {"off", false, 500, 900s, 0},
      {"on, nothing newer", true, 0, 900s, 1},
      {"feed fails", true, 500, 20s, 1},
      {"feed fails again", true, 503, 60s, 1},
      {"off after failures", false, 500, 900s, 0},
      {"nothing newer between failures", true, 0, 900s, 1},
      {"third failure", true, 500, 180s, 1},
      {"fourth failure", true, 500, 300s, 1},
      {"list used up", true, 500, 900s, 1},
  };
  for (const auto& p : passes) {
    auto settings = load_settings(test_.db());
    ASSERT_TRUE(settings);
    settings->auto_update = p.auto_update;
    ASSERT_TRUE(save_settings(test_.db(), *settings));
    server_.backend().clear_scripts();
    server_.backend().clear_requests();
    RouteScript feed;
    feed.status = p.feed_status == 0 ? 200 : p.feed_status;
    feed.body = holvanta::testing::feed_json("1.0.37", server_.archive_url(), "sig");
    server_.backend().script("/latest.json", feed);
    EXPECT_EQ(loop.tick(), p.wait) << p.what;
    EXPECT_EQ(server_.backend().requests_to("/latest.json").size(), p.feed_requests) << p.what;
  }
  EXPECT_EQ(holvanta::testing::read_file(exe_), "old");
}

// A build whose updates are not published has no feed: its loop finds no error to back off from.
TEST_F(SelfUpdateTest, WithoutAFeedTheLoopHasNothingToCheckAndNoError) {
  auto settings = load_settings(test_.db());
  ASSERT_TRUE(settings);
  settings->auto_update = true;
  ASSERT_TRUE(save_settings(test_.db(), *settings));
  holvanta::testing::LogCapture log;
  auto unpublished = std::make_shared<update::Updater>(update::UpdaterSettings{}, "1.0.37", exe_, nullptr);
  AutoUpdateLoop loop(app(), std::make_shared<SelfUpdate>(unpublished, SelfUpdateHooks{}));
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(loop.tick(), 900s) << pass;
  EXPECT_EQ(log.count_containing("[AutoUpdate]"), 0u);
}

TEST_F(SelfUpdateTest, TheLoopInstallsWhatItFinds) {
  publish_good();
  auto settings = load_settings(test_.db());
  settings->auto_update = true;
  ASSERT_TRUE(save_settings(test_.db(), *settings));
  AutoUpdateLoop loop(app(), self_update());
  loop.tick();
  EXPECT_EQ(holvanta::testing::read_file(exe_), new_program());
  EXPECT_TRUE(shell().restarted());
}

}  // namespace
}  // namespace holvanta
