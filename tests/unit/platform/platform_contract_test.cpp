// One contract, two platforms: what every Platform must do, run against LinuxPlatform (with
// recording session requests, never the real ones) and FakePlatform.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/fake/fake_platform.hpp"
#include "platform/linux/linux_platform.hpp"
#include "support/scoped_env.hpp"

namespace holvanta {
namespace {

namespace fs = std::filesystem;

class RecordingRequests final : public SessionRequests {
 public:
  void logout(Platform::SessionRequestDone done) override {
    ++logouts;
    if (done) done(answer);
  }
  void shutdown(Platform::SessionRequestDone done) override {
    ++shutdowns;
    if (done) done(answer);
  }
  int logouts = 0;
  int shutdowns = 0;
  Status answer;  // what the system says to each request
};

struct Subject {
  std::shared_ptr<Platform> platform;
  std::function<int()> logouts;
  std::function<int()> shutdowns;
  std::function<void(Status)> system_answers;
};

struct Maker {
  std::string name;
  std::function<Subject(const fs::path& home)> make;
};

Subject make_linux(const fs::path&) {
  auto requests = std::make_shared<RecordingRequests>();
  return {make_linux_platform(requests), [requests] { return requests->logouts; },
          [requests] { return requests->shutdowns; }, [requests](Status answer) { requests->answer = answer; }};
}

Subject make_fake(const fs::path& home) {
  auto fake = std::make_shared<FakePlatform>();
  fake->set([&](FakePlatform::Answers& a) {
    a.home = home;
    a.data_dir = home / ".local/share/com.quarnivel.holvanta";
    a.log_dir = home / ".local/state/com.quarnivel.holvanta/logs";
    a.boot_time = std::chrono::system_clock::now() - std::chrono::hours(2);
    a.own_pid = static_cast<int32_t>(::getpid());
  });
  auto count = [fake](const std::string& what) {
    int n = 0;
    for (const auto& r : fake->requests()) n += r == what;
    return n;
  };
  return {fake, [count] { return count("logout"); }, [count] { return count("shutdown"); },
          [fake](Status answer) { fake->set([&](FakePlatform::Answers& a) { a.session_request_result = answer; }); }};
}

class PlatformContract : public ::testing::TestWithParam<Maker> {
 protected:
  testing::ScopedHome home{testing::ScopedHome::Xdg::Unset, "holvanta-platform"};
  Subject subject = GetParam().make(home.home());
  Platform& p = *subject.platform;
};

TEST_P(PlatformContract, DirectoriesLieUnderTheHomeAndNameTheBundle) {
  ASSERT_EQ(p.home_dir(), home.home());
  auto data = p.data_dir();
  auto logs = p.log_dir();
  ASSERT_TRUE(data) << data.error().message;
  ASSERT_TRUE(logs) << logs.error().message;
  EXPECT_EQ(data->filename(), "com.quarnivel.holvanta");
  EXPECT_EQ(data->string().rfind(home.home().string(), 0), 0u);
  EXPECT_NE(logs->string().find("com.quarnivel.holvanta"), std::string::npos);
  EXPECT_NE(*data, *logs);
}

TEST_P(PlatformContract, LegacyLaunchAgentIsRemovedAndNothingElse) {
  fs::path agents = home.home() / "Library/LaunchAgents";
  fs::create_directories(agents);
  std::ofstream(agents / "com.quarnivel.holvanta.plist") << "<plist/>";
  std::ofstream(agents / "com.other.app.plist") << "<plist/>";

  p.remove_legacy_launch_agent();
  EXPECT_FALSE(fs::exists(agents / "com.quarnivel.holvanta.plist"));
  EXPECT_TRUE(fs::exists(agents / "com.other.app.plist"));

  p.remove_legacy_launch_agent();  // nothing left to remove: still silent
  EXPECT_TRUE(fs::exists(agents / "com.other.app.plist"));
}

TEST_P(PlatformContract, SessionRequestsAreHandedOnOnceAndTheSystemsAnswerReachesTheCaller) {
  std::vector<std::string> heard;
  auto hear = [&](const Status& outcome) { heard.push_back(outcome ? "taken" : outcome.error().message); };
  p.request_logout(hear);
  subject.system_answers(fail("Interactive authentication required."));
  p.request_shutdown(hear);
  p.request_shutdown({});  // nobody to tell
  EXPECT_EQ(subject.logouts(), 1);
  EXPECT_EQ(subject.shutdowns(), 2);
  EXPECT_EQ(heard, (std::vector<std::string>{"taken", "Interactive authentication required."}));
}

TEST_P(PlatformContract, HostFactsAreSane) {
  EXPECT_EQ(p.own_pid(), static_cast<int32_t>(::getpid()));
  EXPECT_FALSE(p.host_name().empty());
  auto boot = p.boot_time();
  ASSERT_TRUE(boot.has_value());
  EXPECT_LT(*boot, std::chrono::system_clock::now());
  EXPECT_GT(*boot, std::chrono::system_clock::time_point{});
}

TEST_P(PlatformContract, UnavailableReadsAnswerWithoutBlocking) {
  // Whatever a platform can read, these answer promptly with a value or "cannot be determined".
  auto start = std::chrono::steady_clock::now();
  (void)p.frontmost_app();
  (void)p.running_apps();
  (void)p.idle_seconds();
  (void)p.session_state();
  (void)p.display_sleep_assertion_holders();
  (void)p.browser_address_field(p.own_pid());
  (void)p.installed_apps();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

INSTANTIATE_TEST_SUITE_P(Platforms, PlatformContract,
                         ::testing::Values(Maker{"Linux", make_linux}, Maker{"Fake", make_fake}),
                         [](const auto& maker) { return maker.param.name; });

}  // namespace
}  // namespace holvanta
