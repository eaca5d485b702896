// The platform contract on a live desktop: what the monitor relies on of the application in front,
// the kill, the session state and the media holders, run against LinuxPlatform on a private
// desktop (desktop_world.hpp) and against FakePlatform set to the same situation.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "gui/desktop_world.hpp"
#include "platform/fake/fake_platform.hpp"
#include "platform/linux/linux_platform.hpp"

namespace holvanta {
namespace {

using guitest::eventually;

// What a test can make happen on the desktop, and how the platform under test sees it.
class World {
 public:
  virtual ~World() = default;
  virtual Platform& platform() = 0;
  // Starts an X client; `takes_focus` says whether it comes to the front.
  virtual int32_t start_app(const std::string& program, const std::string& wm_class, bool takes_focus) = 0;
  virtual bool gone(int32_t pid) = 0;
  virtual void set_locked(bool) = 0;
  virtual void set_active(bool) = 0;
  virtual void set_preparing_for_sleep(bool) = 0;
  virtual int32_t player_pid() = 0;
  virtual std::string player_program() = 0;
  virtual void set_playing(bool) = 0;
  virtual int32_t take_idle_inhibitor() = 0;
};

class LinuxWorld final : public World {
 public:
  LinuxWorld() { platform_ = make_linux_platform(nullptr); }
  static guitest::PrivateDesktop& desktop() {
    static guitest::PrivateDesktop d;  // one per test process, stopped at exit
    return d;
  }
  Platform& platform() override { return *platform_; }
  int32_t start_app(const std::string& program, const std::string&, bool) override {
    return desktop().start_detached({program});
  }
  bool gone(int32_t pid) override { return ::kill(pid, 0) != 0; }
  void set_locked(bool v) override { ASSERT_TRUE(desktop().set_locked(v)); }
  void set_active(bool v) override { ASSERT_TRUE(desktop().set_active(v)); }
  void set_preparing_for_sleep(bool v) override { ASSERT_TRUE(desktop().set_preparing_for_sleep(v)); }
  int32_t player_pid() override { return desktop().player(); }
  std::string player_program() override { return "dbusmock"; }  // python3 -m dbusmock: the module names it
  void set_playing(bool v) override { ASSERT_TRUE(desktop().set_player_status(v ? "Playing" : "Paused")); }
  int32_t take_idle_inhibitor() override { return desktop().take_idle_inhibitor().value_or(-1); }

 private:
  std::shared_ptr<Platform> platform_;
};

class FakeWorld final : public World {
 public:
  Platform& platform() override { return fake_; }
  int32_t start_app(const std::string& program, const std::string& wm_class, bool takes_focus) override {
    int32_t pid = next_pid_++;
    FrontmostApp app{program, wm_class, "/usr/bin/" + program, pid};
    fake_.set([&](FakePlatform::Answers& a) {
      if (takes_focus) a.frontmost = app;
      a.running.push_back(app);
      a.bundle_processes[program].push_back(ProcessEntry{pid, 0, 1000, program});
    });
    return pid;
  }
  bool gone(int32_t pid) override {
    auto apps = fake_.running_apps();
    return std::none_of(apps.begin(), apps.end(), [&](const auto& a) { return a.pid == pid; });
  }
  void set_locked(bool v) override {
    fake_.set([&](auto& a) { a.session->screen_locked = v; });
  }
  void set_active(bool v) override {
    fake_.set([&](auto& a) { a.session->on_console = v; });
  }
  void set_preparing_for_sleep(bool v) override {
    fake_.set([&](auto& a) { a.session->preparing_for_sleep = v; });
  }
  int32_t player_pid() override { return 777; }
  std::string player_program() override { return "vlc"; }
  void set_playing(bool v) override {
    fake_.set([&](auto& a) {
      a.assertion_holders = std::vector<PowerAssertionHolder>{};
      if (v) a.assertion_holders->push_back({777, "/usr/bin/vlc"});
    });
  }
  int32_t take_idle_inhibitor() override {
    fake_.set([&](auto& a) { a.assertion_holders->push_back({778, ""}); });
    return 778;
  }

 private:
  FakePlatform fake_;
  int32_t next_pid_ = 5000;
};

struct Maker {
  std::string name;
  std::function<std::unique_ptr<World>()> make;
};

class DesktopContract : public ::testing::TestWithParam<Maker> {
 protected:
  void SetUp() override {
    if (GetParam().name == "Linux") {
      ASSERT_EQ(LinuxWorld::desktop().error(), "");
    }
    world = GetParam().make();
  }
  std::unique_ptr<World> world;
  Platform& p() { return world->platform(); }
};

bool in_front(Platform& p, const std::string& id, int32_t pid) {
  auto app = p.frontmost_app();
  return app && app->bundle_id == id && app->pid == pid;
}

bool running(Platform& p, const std::string& id, int32_t pid) {
  auto apps = p.running_apps();
  return std::any_of(apps.begin(), apps.end(), [&](const auto& r) { return r.bundle_id == id && r.pid == pid; });
}

// xeyes never takes the keyboard focus (its window asks for none), so it is listed but never in
// front; xterm takes the focus a window manager gives a new window.
TEST_P(DesktopContract, ClientsAreNamedByTheirProgramsAndVouchedPids) {
  int32_t eyes = world->start_app("xeyes", "XEyes", false);
  ASSERT_GT(eyes, 0);
  ASSERT_TRUE(eventually([&] { return running(p(), "xeyes", eyes); })) << "xeyes is not in the running list";

  int32_t term = world->start_app("xterm", "XTerm", true);
  ASSERT_TRUE(eventually([&] { return in_front(p(), "xterm", term); })) << "xterm never came to the front";
  auto app = p().frontmost_app();
  EXPECT_EQ(app->name, "XTerm");  // no desktop entry: the window class
  EXPECT_EQ(app->path.substr(app->path.rfind('/') + 1), "xterm");
  EXPECT_TRUE(running(p(), "xeyes", eyes));
  EXPECT_TRUE(running(p(), "xterm", term));
}

TEST_P(DesktopContract, AKillEndsTheApplicationFoundByItsIdAndNeverTheAgent) {
  int32_t term = world->start_app("xterm", "XTerm", true);
  int32_t eyes = world->start_app("xeyes", "XEyes", false);
  ASSERT_TRUE(eventually([&] { return in_front(p(), "xterm", term) && running(p(), "xeyes", eyes); }));
  auto find = [&](const std::string& id, int32_t pid) -> std::optional<ProcessEntry> {
    for (const auto& e : p().processes_for_bundle_id(id)) {
      if (e.pid == pid) return e;
    }
    return std::nullopt;
  };
  auto in_front_entry = find("xterm", term);
  auto listed_entry = find("xeyes", eyes);
  ASSERT_TRUE(in_front_entry && listed_entry) << "an id finds its process";

  ProcessEntry stale = *in_front_entry;
  stale.start_time += 1;  // the same pid, another life: must not be signalled
  EXPECT_FALSE(p().kill_process(stale));
  EXPECT_FALSE(world->gone(term));
  EXPECT_FALSE(p().kill_process(ProcessEntry{p().own_pid(), 0, 1, "self"}));
  EXPECT_FALSE(p().kill_process(ProcessEntry{1, 0, 1, "init"}));

  EXPECT_TRUE(p().kill_process(*in_front_entry));
  EXPECT_TRUE(p().kill_process(*listed_entry));
  EXPECT_TRUE(eventually([&] { return world->gone(term) && world->gone(eyes); }));
  EXPECT_TRUE(eventually([&] { return !in_front(p(), "xterm", term); }));
}

// What is read of the window in front is kept while it stays there: two windows of one program,
// alike in all but their process, must still be told apart as the front moves between them.
TEST(LinuxDesktop, TheFrontFollowsTheWindowAmongLookAlikes) {
  auto& desktop = LinuxWorld::desktop();
  ASSERT_EQ(desktop.error(), "");
  auto platform = make_linux_platform(nullptr);
  const pid_t first = desktop.start_detached({"xterm"});
  ASSERT_TRUE(eventually([&] { return in_front(*platform, "xterm", first); }))
      << "the first xterm never came to the front";
  const pid_t second = desktop.start_detached({"xterm"});
  ASSERT_TRUE(eventually([&] { return in_front(*platform, "xterm", second); }))
      << "the second xterm is not seen in front";
  desktop.stop(second);
  EXPECT_TRUE(eventually([&] {
    auto app = platform->frontmost_app();
    return !app || app->pid != second;
  })) << "an ended window is still reported in front";
  desktop.stop(first);
}

ProcessEntry entry_of(Platform& platform, pid_t pid) {
  for (const auto& e : platform.processes()) {
    if (e.pid == pid) return e;
  }
  ADD_FAILURE() << "no process " << pid;
  return {};
}

// Whether the process has ended (gone, or a zombie waiting for its parent).
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

// One process held by the (version 1) cgroup freezer, which a kill signal does not thaw: it lives
// on, in the kernel's hands, until the group is thawed.
class FrozenProcess {
 public:
  explicit FrozenProcess(pid_t pid)
      : group_(std::filesystem::path("/sys/fs/cgroup/freezer") / ("holvanta-test-" + std::to_string(pid))) {
    std::error_code ec;
    if (!std::filesystem::create_directory(group_, ec)) return;
    made_ = true;
    ok_ = write("cgroup.procs", std::to_string(pid)) && write("freezer.state", "FROZEN") &&
          eventually([&] { return read_state() == "FROZEN"; });
  }
  ~FrozenProcess() {
    thaw();
    if (made_) eventually([&] { return ::rmdir(group_.c_str()) == 0; });
  }
  bool ok() const { return ok_; }
  void thaw() {
    if (made_) write("freezer.state", "THAWED");
  }

 private:
  bool write(const char* file, const std::string& value) {
    std::ofstream out(group_ / file);
    out << value << std::flush;
    return static_cast<bool>(out);
  }
  std::string read_state() {
    std::ifstream in(group_ / "freezer.state");
    std::string state;
    in >> state;
    return state;
  }
  std::filesystem::path group_;
  bool made_ = false;
  bool ok_ = false;
};

// A kill is reported only once the process has ended; one the kernel holds past the signal is
// reported as not ended.
TEST(LinuxDesktop, AKillIsReportedOnlyOnceTheProcessHasEnded) {
  auto& desktop = LinuxWorld::desktop();
  ASSERT_EQ(desktop.error(), "");
  auto platform = make_linux_platform(nullptr);
  const pid_t held = desktop.start_detached({"sleep", "600"});
  const pid_t plain = desktop.start_detached({"sleep", "600"});
  ASSERT_TRUE(held > 0 && plain > 0);
  const ProcessEntry held_entry = entry_of(*platform, held);
  const ProcessEntry plain_entry = entry_of(*platform, plain);

  EXPECT_TRUE(platform->kill_process(plain_entry));
  EXPECT_TRUE(ended(plain)) << "reported killed while it still ran";

  FrozenProcess frozen(held);
  if (!frozen.ok()) {
    desktop.stop(held);
    GTEST_SKIP() << "no version 1 cgroup freezer here to hold a process through a kill";
  }
  auto st = platform->kill_process(held_entry);
  ASSERT_FALSE(st) << "a kill reported done while the process lived on";
  EXPECT_NE(st.error().message.find("did not end"), std::string::npos) << st.error().message;
  EXPECT_FALSE(ended(held));
  frozen.thaw();
  EXPECT_TRUE(eventually([&] { return ended(held); })) << "the signal was not sent";
}

// The processes that serve the session are found by what they are to it, not by their names.
TEST(LinuxDesktop, TheSessionsOwnProcessesAreSparedByIdentity) {
  auto& desktop = LinuxWorld::desktop();
  ASSERT_EQ(desktop.error(), "");
  auto platform = make_linux_platform(nullptr);
  const pid_t leader = desktop.start_detached({"sleep", "600"});
  const pid_t bystander = desktop.start_detached({"sleep", "600"});
  ASSERT_TRUE(leader > 0 && bystander > 0 && desktop.set_session_leader(leader));
  auto entry = [&](pid_t pid) { return entry_of(*platform, pid); };
  struct Case {
    const char* what;
    pid_t pid;
  } spared[] = {{"the display server", desktop.display_server()},
                {"the window manager", desktop.window_manager()},
                {"the session bus", desktop.session_bus()},
                {"the session leader", leader}};
  for (const auto& c : spared) {
    auto st = platform->kill_process(entry(c.pid));
    ASSERT_FALSE(st) << c.what << " was signalled";
    EXPECT_NE(st.error().message.find("desktop session"), std::string::npos) << c.what << ": " << st.error().message;
    EXPECT_EQ(::kill(c.pid, 0), 0) << c.what;
  }
  EXPECT_TRUE(platform->kill_process(entry(bystander)));
  EXPECT_TRUE(eventually([&] { return ::kill(bystander, 0) != 0; }));
  ASSERT_TRUE(desktop.set_session_leader(1));
  desktop.stop(leader);
}

// A desktop's well-known name on the session bus spares its owner only when that program was there
// before the agent: a name that was free, taken by a program the child starts later (which then
// runs the blocked one), vouches for nothing.
TEST(LinuxDesktop, ADesktopsNameSparesOnlyAProgramThatRanBeforeTheAgent) {
  auto& desktop = LinuxWorld::desktop();
  ASSERT_EQ(desktop.error(), "");
  const pid_t shell = desktop.start_session_mock("org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell");
  ASSERT_GT(shell, 0);
  auto platform = make_linux_platform(nullptr);
  const pid_t claimant = desktop.start_session_mock("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell");
  ASSERT_GT(claimant, 0);

  auto st = platform->kill_process(entry_of(*platform, shell));
  ASSERT_FALSE(st) << "the desktop's shell was signalled";
  EXPECT_NE(st.error().message.find("desktop session"), std::string::npos) << st.error().message;
  EXPECT_TRUE(platform->kill_process(entry_of(*platform, claimant)))
      << "a name taken after the agent started made its owner unkillable";
  EXPECT_TRUE(ended(claimant));
  desktop.stop(shell);
}

// Under Wayland the X display's counter misses the input of Wayland windows: the idle time comes
// from the desktop's own service, or is not available at all.
TEST(LinuxDesktop, AWaylandSessionTakesItsIdleTimeFromTheDesktopAndNeverFromX) {
  auto& desktop = LinuxWorld::desktop();
  ASSERT_EQ(desktop.error(), "");
  ASSERT_TRUE(desktop.set_session_type("x11"));
  EXPECT_TRUE(make_linux_platform(nullptr)->idle_seconds().has_value()) << "an X session reads the display";
  ASSERT_TRUE(desktop.set_session_type("wayland"));
  EXPECT_EQ(make_linux_platform(nullptr)->idle_seconds(), std::nullopt) << "nothing of the desktop answers";

  const pid_t saver = desktop.start_session_mock("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                 "org.freedesktop.ScreenSaver");
  ASSERT_GT(saver, 0);
  ASSERT_TRUE(desktop.add_mock_method("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                      "org.freedesktop.ScreenSaver", "GetSessionIdleTime", "", "u", "ret = 17"));
  EXPECT_EQ(make_linux_platform(nullptr)->idle_seconds(), 17.0);

  const pid_t mutter = desktop.start_session_mock("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                                  "org.gnome.Mutter.IdleMonitor");
  ASSERT_GT(mutter, 0);
  ASSERT_TRUE(desktop.add_mock_method("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                      "org.gnome.Mutter.IdleMonitor", "GetIdletime", "", "t", "ret = 42500"));
  EXPECT_EQ(make_linux_platform(nullptr)->idle_seconds(), 42.5);

  desktop.stop(mutter);
  desktop.stop(saver);
  ASSERT_TRUE(desktop.set_session_type("x11"));
}

TEST_P(DesktopContract, SessionStateFollowsTheSessionManager) {
  auto read = [&] { return p().session_state(); };
  ASSERT_TRUE(eventually([&] {
    auto s = read();
    return s && !s->screen_locked && s->on_console;
  }));

  world->set_locked(true);
  EXPECT_TRUE(eventually([&] {
    auto s = read();
    return s && s->screen_locked;
  }));
  world->set_locked(false);
  world->set_active(false);  // another user's session has the screen
  EXPECT_TRUE(eventually([&] {
    auto s = read();
    return s && !s->screen_locked && !s->on_console;
  }));
  world->set_active(true);
  world->set_preparing_for_sleep(true);
  EXPECT_TRUE(eventually([&] {
    auto s = read();
    return s && s->preparing_for_sleep && s->on_console;
  }));
  world->set_preparing_for_sleep(false);
  EXPECT_TRUE(eventually([&] {
    auto s = read();
    return s && !s->preparing_for_sleep;
  }));
}

TEST_P(DesktopContract, MediaHoldersArePlayingPlayersAndIdleInhibitors) {
  auto holds = [&](int32_t pid) {
    auto h = p().display_sleep_assertion_holders();
    return h && std::any_of(h->begin(), h->end(), [&](const auto& x) { return x.pid == pid; });
  };
  world->set_playing(false);
  EXPECT_TRUE(eventually([&] {
    auto h = p().display_sleep_assertion_holders();
    return h && !holds(world->player_pid());
  }));
  world->set_playing(true);
  ASSERT_TRUE(eventually([&] { return holds(world->player_pid()); }));
  auto h = *p().display_sleep_assertion_holders();
  auto player = std::find_if(h.begin(), h.end(), [&](const auto& x) { return x.pid == world->player_pid(); });
  EXPECT_EQ(player->executable_path.substr(player->executable_path.rfind('/') + 1), world->player_program());
  world->set_playing(false);
  EXPECT_TRUE(eventually([&] { return !holds(world->player_pid()); }));

  int32_t inhibitor = world->take_idle_inhibitor();
  EXPECT_TRUE(eventually([&] { return holds(inhibitor); }));
}

TEST_P(DesktopContract, IdleTimeIsReadAndGrowsWithoutInput) {
  auto first = p().idle_seconds();
  ASSERT_TRUE(first.has_value());
  EXPECT_GE(*first, 0.0);
  if (GetParam().name == "Linux") {
    EXPECT_TRUE(eventually([&] {
      auto now = p().idle_seconds();
      return now && *now > *first;
    }));
  }
}

// logind's own signals are taken as they stand (PrepareForSleep carries the sleep, with no read of
// the property); look-alikes from another client of the bus change nothing.
TEST(LinuxSessionState, FollowsLogindsSignalsAndOnlyLogindsOwn) {
  auto& desktop = LinuxWorld::desktop();
  ASSERT_EQ(desktop.error(), "");
  auto platform = make_linux_platform(nullptr);
  auto read = [&] { return platform->session_state(); };
  ASSERT_TRUE(eventually([&] {
    auto s = read();
    return s && !s->screen_locked && s->on_console && !s->preparing_for_sleep;
  }));

  ASSERT_TRUE(desktop.signal_prepare_for_sleep(true));
  EXPECT_TRUE(eventually(
      [&] {
        auto s = read();
        return s && s->preparing_for_sleep;
      },
      std::chrono::seconds(30)));
  ASSERT_TRUE(desktop.signal_prepare_for_sleep(false));
  EXPECT_TRUE(eventually(
      [&] {
        auto s = read();
        return s && !s->preparing_for_sleep;
      },
      std::chrono::seconds(30)));

  ASSERT_TRUE(desktop.spoof_logind_signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                          "PrepareForSleep", "(true,)"));
  ASSERT_TRUE(desktop.spoof_logind_signal("/org/freedesktop/login1/session/c1", "org.freedesktop.DBus.Properties",
                                          "PropertiesChanged",
                                          "('org.freedesktop.login1.Session', {'Active': <false>}, @as [])"));
  // A genuine change sent after the look-alikes arrives after them.
  ASSERT_TRUE(desktop.set_locked(true));
  ASSERT_TRUE(eventually(
      [&] {
        auto s = read();
        return s && s->screen_locked;
      },
      std::chrono::seconds(30)));
  auto s = read();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->on_console);
  EXPECT_FALSE(s->preparing_for_sleep);
  ASSERT_TRUE(desktop.set_locked(false));
}

INSTANTIATE_TEST_SUITE_P(Platforms, DesktopContract,
                         ::testing::Values(Maker{"Linux", [] { return std::unique_ptr<World>(new LinuxWorld()); }},
                                           Maker{"Fake", [] { return std::unique_ptr<World>(new FakeWorld()); }}),
                         [](const auto& instance) { return instance.param.name; });

}  // namespace
}  // namespace holvanta
