#include "monitor/sites.hpp"

#include <gtest/gtest.h>

#include "monitor/activity_monitor.hpp"
#include "monitor/activity_tick.hpp"
#include "monitor/installed_apps.hpp"
#include "store/profiles.hpp"
#include "unit/monitor/monitor_fixture.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;
using Kind = AddressFieldRead::Outcome;

TEST(HostOf, ReducesAnAddressToItsBareHostOrNone) {
  struct Case {
    std::string address;
    std::optional<std::string> host;
  } cases[] = {
      {"https://WWW.Example.COM:8443/path?q=1#x", "example.com"},
      {"example.org/page", "example.org"},
      {"  \u00a0news.example.co.uk.\u3000", "news.example.co.uk"},
      {"HTTP://user:pw@mail.example.com", "mail.example.com"},
      {"user@mail.example.com", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"intranet:8080", std::nullopt},
      {"192.168.1.10", std::nullopt},
      {"how to tie a tie", std::nullopt},
      {"example.com:80a", std::nullopt},
      {"-bad.example.com", std::nullopt},
      {"example.c", std::nullopt},
      {"", std::nullopt},
      {"www.sub.example.com/", "sub.example.com"},
      {"https://example.com:/x", "example.com"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"b\u00fccher.example", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host_of(c.address), c.host) << c.address;
  EXPECT_FALSE(host_of(std::string(250, 'a') + ".com"));  // over 253 bytes, and its label over 63
}

// GNOME Web, Falkon, Konqueror and qutebrowser as each Linux package names them: the Debian
// package's desktop entry and program, the Flatpak id (the same as the entry here), the Snap entry.
TEST(BrowserIds, TheLinuxDesktopsOwnBrowsersByEveryPackagesId) {
  for (const char* id : {"org.gnome.Epiphany", "epiphany", "epiphany_epiphany", "org.kde.falkon", "falkon",
                         "falkon_falkon", "org.kde.konqueror", "konqueror", "konqueror_konqueror",
                         "org.qutebrowser.qutebrowser", "qutebrowser", "qutebrowser_qutebrowser"}) {
    EXPECT_TRUE(is_browser_id(std::string("mac:bundle:") + id)) << id;
  }
  EXPECT_FALSE(is_browser_id("mac:bundle:org.gnome.Nautilus"));
}

class SiteTrackerTest : public testing::MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    clock_ptr_ = std::shared_ptr<const Clock>(&clock_, [](const Clock*) {});
    monitor_ = std::make_shared<ActivityMonitor>(clock_ptr_);
    ticker_ = std::make_unique<ActivityTicker>(*monitor_, platform_, clock_, effects_);
    tracker_ = std::make_unique<SiteTracker>(*state_, *monitor_, platform_, clock_, flags_);
    auto s = load_profile_settings(db(), child_);
    ASSERT_TRUE(s);
    s->track_sites = true;
    ASSERT_TRUE(save_profile_settings(db(), *s));
    platform_.set([](FakePlatform::Answers& a) { a.frontmost = FrontmostApp{"com.apple.Safari", "Safari", "", 700}; });
    ticker_->tick();
  }

  void address(Kind kind, std::string text = {}) {
    platform_.set([&](FakePlatform::Answers& a) { a.address_fields[700] = {kind, text}; });
  }
  // Passes of two seconds until `seconds` have gone by.
  void run(int seconds) {
    for (int i = 0; i < seconds / 2; ++i) {
      clock_.advance(2s);
      tracker_->tick();
    }
  }
  std::vector<std::pair<std::string, int64_t>> visits() {
    std::vector<std::pair<std::string, int64_t>> out;
    auto all = take_site_visits(*monitor_);
    for (const auto& v : all) out.emplace_back(v.domain, v.duration_seconds);
    requeue_site_visits(*monitor_, std::move(all));
    return out;
  }

  using V = std::vector<std::pair<std::string, int64_t>>;
  std::shared_ptr<const Clock> clock_ptr_;
  std::shared_ptr<ActivityMonitor> monitor_;
  std::unique_ptr<ActivityTicker> ticker_;
  std::unique_ptr<SiteTracker> tracker_;
};

TEST_F(SiteTrackerTest, OneSiteIsOneVisitAndShortVisitsAreDropped) {
  address(Kind::Text, "https://www.example.com/a");
  run(2);
  address(Kind::Text, "https://example.com/b");  // another page of the same host
  run(10);
  address(Kind::Text, "https://other.example.net");
  run(2);
  address(Kind::Text, "https://example.com/");
  run(2);
  EXPECT_EQ(visits(), (V{{"example.com", 12}}));  // the 2 s visit of the other site is dropped
  EXPECT_TRUE(log_.has("[Sites] tracking on (ok)"));
}

TEST_F(SiteTrackerTest, TheVisitGoesOnWhileTheFieldIsBeingTypedIn) {
  address(Kind::Text, "example.com");
  run(4);
  address(Kind::Unreadable);
  run(6);
  address(Kind::Text, "example.com");
  run(4);
  EXPECT_TRUE(visits().empty());
  address(Kind::NoAccess);
  run(2);
  EXPECT_EQ(visits(), (V{{"example.com", 14}}));  // from the first pass that saw it
}

TEST_F(SiteTrackerTest, ALongVisitIsQueuedInPiecesOfFiveMinutes) {
  address(Kind::Text, "video.example.com");
  run(660);
  EXPECT_EQ(visits(), (V{{"video.example.com", 300}, {"video.example.com", 300}}));
}

TEST_F(SiteTrackerTest, ASleepEndsTheVisitAtThePreviousPassAndALockEndsItAtTheNext) {
  address(Kind::Text, "example.com");
  run(10);
  clock_.sleep(20min);
  tracker_->tick();
  EXPECT_EQ(visits(), (V{{"example.com", 8}}));
  run(10);
  flags_.os_session_locked = true;
  run(2);
  EXPECT_EQ(visits(), (V{{"example.com", 8}, {"example.com", 12}}));
}

TEST_F(SiteTrackerTest, SwitchingTrackingOffEndsTheVisitWithinTenSeconds) {
  address(Kind::Text, "example.com");
  run(4);
  auto s = load_profile_settings(db(), child_);
  s->track_sites = false;
  ASSERT_TRUE(save_profile_settings(db(), *s));
  run(10);
  EXPECT_EQ(visits().size(), 1u);
  EXPECT_TRUE(log_.has("[Sites] tracking off (ok)"));
}

TEST_F(SiteTrackerTest, WhileTrackingIsOffThePassesRestUntilTheSwitchIsDueAgain) {
  address(Kind::Text, "example.com");
  run(2);
  EXPECT_EQ(tracker_->next_wait(), 2s);
  auto s = load_profile_settings(db(), child_);
  s->track_sites = false;
  ASSERT_TRUE(save_profile_settings(db(), *s));
  run(10);  // the switch is read, the visit ends
  ASSERT_EQ(visits().size(), 1u);
  EXPECT_EQ(tracker_->next_wait(), 10s);
  clock_.advance(10s);
  tracker_->tick();
  EXPECT_EQ(tracker_->next_wait(), 10s);
  s->track_sites = true;
  ASSERT_TRUE(save_profile_settings(db(), *s));
  clock_.advance(10s);
  tracker_->tick();
  EXPECT_EQ(tracker_->next_wait(), 2s);
  EXPECT_TRUE(log_.has("[Sites] tracking on (ok)"));
}

TEST_F(SiteTrackerTest, WithoutAccessibilityTrustNothingIsReadAndThePermissionIsNamed) {
  platform_.set([](FakePlatform::Answers& a) { a.accessibility_trusted = false; });
  tracker_ = std::make_unique<SiteTracker>(*state_, *monitor_, platform_, clock_, flags_);
  address(Kind::Text, "example.com");
  run(20);
  EXPECT_TRUE(visits().empty());
  EXPECT_TRUE(log_.has("[Sites] tracking on (needs_permission)"));
}

TEST(InstalledApps, SortedByIdOnceEachTheFirstFoundWinningWithTheNameRule) {
  FakePlatform platform;
  platform.set([](FakePlatform::Answers& a) {
    a.installed = {
        {"org.b", "Bee", std::nullopt, "/Applications/Bee.app", ""},
        {"org.a", "org.a", "(c) A", "/Applications/Utilities/A.app", ""},
        {"org.b", "Bee copy", std::nullopt, "/home/u/Applications/Bee.app", ""},
        {"org.c", "", std::nullopt, "", "org.c"},
    };
  });
  auto apps = enumerate_installed_apps(platform);
  ASSERT_EQ(apps.size(), 3u);
  EXPECT_EQ(apps[0].app_id, "mac:bundle:org.a");
  EXPECT_EQ(apps[0].display_name, "org.a");
  EXPECT_EQ(apps[1].display_name, "Bee");
  EXPECT_EQ(apps[1].exe_path, "/Applications/Bee.app");
  EXPECT_EQ(apps[2].display_name, "");  // present even when empty
  EXPECT_FALSE(apps[2].exe_path);
  EXPECT_EQ(installed_app_to_json(apps[0]).dump(),
            R"({"app_id":"mac:bundle:org.a","display_name":"org.a","publisher":"(c) A","platform":"macos",)"
            R"("exe_path":"/Applications/Utilities/A.app","icon_url":null,"category":null})");
}

}  // namespace
}  // namespace holvanta
