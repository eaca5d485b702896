// The whole program on a private desktop counting a child's time while the agent is stopped, the
// session is locked, put to sleep and left idle, with and without media playing: each usage log
// must end where counting had to stop and the next one begin where it could go on, and the day's
// used minutes must be exactly what the logs hold.
//
// The idle time is the display server's own: Xvfb's grows while no input arrives, and input sent
// through XTest resets it, as a child touching the mouse would. The profile's idle threshold is
// the shortest there is (10 s), so each idle stretch is short.
//
//   holvanta_session_counting_test <path of holvanta_program_under_test>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/desktop_world.hpp"
#include "process_support.hpp"
#include "program_store.hpp"
#include "store/database.hpp"
#include "store/profiles.hpp"
#include "store/sqlite.hpp"
#include "temp_home.hpp"
#include "util/timefmt.hpp"
#include "window_test.hpp"

// Last: Xlib defines macros (Status, None, ...) that would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace holvanta::guitest;
using namespace std::chrono_literals;
using holvanta::WallTime;

namespace {

constexpr int kIdleThreshold = 10;

using UsageLog = StoredUsageLog;

std::string shown(WallTime t) { return holvanta::timefmt::to_rfc3339_local(t); }

std::optional<UsageLog> open_log(const std::vector<UsageLog>& logs) {
  for (const auto& l : logs)
    if (!l.end) return l;
  return std::nullopt;
}

std::optional<UsageLog> log_by_id(const fs::path& data_dir, int64_t id) {
  for (const auto& l : stored_usage_logs(data_dir))
    if (l.id == id) return l;
  return std::nullopt;
}

std::optional<double> used_minutes(const fs::path& data_dir, const std::string& profile) {
  auto conn = holvanta::sql::Connection::open(data_dir / "holvanta.db");
  if (!conn) return std::nullopt;
  (void)conn->set_busy_timeout(2000);
  auto row = conn->query_optional<double>(
      "SELECT used_minutes FROM daily_state_new WHERE profile_id = ?1 AND date = ?2", holvanta::sql::first_real,
      profile, holvanta::timefmt::local_date(std::chrono::system_clock::now()));
  if (!row || !*row) return std::nullopt;
  return **row;
}

// Whether any log file under `root` holds `text`.
bool logged(const fs::path& root, const std::string& text) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
    if (e.path().extension() != ".log") continue;
    std::ifstream in(e.path());
    std::stringstream s;
    s << in.rdbuf();
    if (s.str().find(text) != std::string::npos) return true;
  }
  return false;
}

// A child at the mouse: while on, the pointer moves every half second through XTest. The time of
// the last move is when the display server's idle time last started from zero.
class Hand {
 public:
  Hand() : display_(XOpenDisplay(nullptr)) {
    int event = 0, error = 0, major = 0, minor = 0;
    ok_ = display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
    if (ok_) worker_ = std::thread([this] { run(); });
  }
  ~Hand() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return ok_; }
  void set_moving(bool on) {
    if (on) move();
    moving_ = on;
  }
  WallTime last_move() {
    std::lock_guard lock(mu_);
    return last_move_;
  }

 private:
  void move() {
    std::lock_guard lock(mu_);
    x_ = x_ == 300 ? 310 : 300;
    XTestFakeMotionEvent(display_, -1, x_, 300, CurrentTime);
    XSync(display_, False);
    last_move_ = std::chrono::system_clock::now();
  }
  void run() {
    while (!stop_) {
      if (moving_) move();
      std::this_thread::sleep_for(500ms);
    }
  }

  Display* display_;
  bool ok_ = false;
  std::atomic<bool> moving_{false};
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  int x_ = 300;           // guarded by mu_
  WallTime last_move_{};  // guarded by mu_
  std::thread worker_;
};

// A media player named like one the agent knows ("vlc"): python3-dbusmock run from a script of
// that name, so the process's program is the script.
pid_t start_vlc(PrivateDesktop& desktop, const fs::path& dir) {
  const fs::path script = dir / "vlc";
  std::ofstream(script) << "import runpy, sys\nsys.argv[0] = 'dbusmock'\n"
                           "runpy.run_module('dbusmock', run_name='__main__', alter_sys=True)\n";
  return desktop.start_detached({"/usr/bin/python3", script.string(), "--session", "org.mpris.MediaPlayer2.vlc",
                                 "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player"});
}

bool vlc_status(const std::string& status, bool add) {
  const std::string call = std::string(
                               "gdbus call --session --dest org.mpris.MediaPlayer2.vlc --object-path "
                               "/org/mpris/MediaPlayer2 --method ") +
                           (add ? "org.freedesktop.DBus.Mock.AddProperty" : "org.freedesktop.DBus.Properties.Set") +
                           " org.mpris.MediaPlayer2.Player PlaybackStatus \"<'" + status + "'>\" >/dev/null 2>&1";
  return std::system(call.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  WindowTest t(argc, argv, {.desktop = true, .display = false});
  if (t.failed()) return t.failed();
  Checks check;
  const fs::path data = t.temp->program_data();
  const std::string profile = "counting-child";
  {
    bool ready = store_profile(data, profile, "heartbeat");
    if (auto db = holvanta::open_database(data); ready && db) {
      holvanta::ProfileSettings s;
      s.profile_id = profile;
      s.pause_on_idle = true;
      s.idle_pause_seconds = kIdleThreshold;
      ready = holvanta::save_profile_settings(**db, s).has_value();
    }
    check(ready, "the store holds the child's profile with idle pause on at 10 s; the page starts its timer");
  }
  Hand hand;
  check(hand.ok(), "input can be sent through XTest");
  hand.set_moving(true);
  const pid_t vlc = start_vlc(*t.desktop, t.temp->root);
  check(vlc > 0 && eventually([&] { return vlc_status("Stopped", true); }, 20s), "a media player named vlc runs");

  // The desktop's screen locker, there before the agent, says when it shows the lock.
  const std::string saver = "org.freedesktop.ScreenSaver";
  const std::string saver_path = "/org/freedesktop/ScreenSaver";
  const auto saver_active = [&](bool on) {
    return t.desktop->set_mock_property(saver, saver_path, saver, "Active", on ? "<true>" : "<false>");
  };
  check(t.desktop->start_session_mock(saver, saver_path, saver) > 0 &&
            t.desktop->add_mock_property(saver, saver_path, saver, "Active", "<false>") &&
            t.desktop->add_mock_method(saver, saver_path, saver, "GetActive", "", "b",
                                       "ret = self.Get('org.freedesktop.ScreenSaver', 'Active')"),
        "a screen saver runs");

  const pid_t agent = start_program(t.program);
  std::optional<UsageLog> first;
  check(eventually([&] { return (first = open_log(stored_usage_logs(data))).has_value(); }, 90s),
        "the program starts and the timer opens a usage log");

  // Waits for the open log to close and returns it as closed, with when the close was seen.
  auto closed = [&](int64_t id, std::chrono::seconds timeout) -> std::optional<std::pair<UsageLog, WallTime>> {
    std::optional<UsageLog> log;
    if (!eventually([&] { return (log = log_by_id(data, id)) && log->end; }, timeout)) return std::nullopt;
    return std::make_pair(*log, std::chrono::system_clock::now());
  };
  auto reopened = [&](std::chrono::seconds timeout) -> std::optional<UsageLog> {
    std::optional<UsageLog> log;
    if (!eventually([&] { return (log = open_log(stored_usage_logs(data))).has_value(); }, timeout))
      return std::nullopt;
    return log;
  };
  // Counting stops within a tick or two of `stop` and ends there, and starts again where `go`
  // happened.
  auto hold = [&](const char* what, const std::function<bool(bool)>& set) {
    auto log = open_log(stored_usage_logs(data));
    if (!log) {
      check(false, std::string("a log is open before ") + what);
      return;
    }
    const auto at_stop = std::chrono::system_clock::now();
    check(set(true), std::string("the mock takes ") + what);
    auto ended = closed(log->id, 30s);
    check(ended && *ended->first.end >= at_stop - 2s && *ended->first.end <= ended->second,
          std::string(what) + ": the usage log ends when it came");
    const auto at_go = std::chrono::system_clock::now();
    check(set(false), std::string("the mock lifts ") + what);
    auto next = reopened(30s);
    check(next && next->start >= at_go - 1s, std::string("after ") + what + " a new log starts, none opened during it");
  };
  // The agent stopped while the machine runs on: the time went on and is the child's use, so the
  // usage log stays open across it instead of being cut as if the machine had slept.
  if (first) {
    check(kill(agent, SIGSTOP) == 0, "the agent is stopped");
    const auto stopped_at = std::chrono::steady_clock::now();
    // The stop itself is the stimulus: the agent cannot be watched while it lasts.
    std::this_thread::sleep_until(stopped_at + 40s);
    check(kill(agent, SIGCONT) == 0, "the agent goes on after 40 s");
    check(eventually([&] { return logged(t.temp->root, "s stall since last tick"); }, 30s),
          "the agent logs the stall with its length");
    const auto logs = stored_usage_logs(data);
    check(logs.size() == 1 && !logs.front().end && logs.front().id == first->id,
          "the 40 s are counted: the usage log that was open goes on, nothing was cut");
  }
  hold("the screen lock", [&](bool on) {
    return on ? saver_active(true) && t.desktop->set_locked(true) : t.desktop->set_locked(false) && saver_active(false);
  });
  hold("a sleep", [&](bool on) { return t.desktop->set_preparing_for_sleep(on); });
  hold("a switch to another user", [&](bool on) { return t.desktop->set_active(!on); });

  // The child sets the session's locked flag itself (logind lets the session's user) and goes on
  // using the machine: no locker shows the lock, input arrives, and the time is counted.
  if (auto log = open_log(stored_usage_logs(data))) {
    check(t.desktop->set_locked(true), "the child marks the session locked with no locker");
    check(
        eventually([&] { return logged(t.temp->root, "no screen locker is active and input arrives: counted as use"); },
                   30s),
        "the agent sees input under the flag and says it counts it as use");
    auto still = log_by_id(data, log->id);
    check(still && !still->end, "the usage log was never cut for the flag");
    check(t.desktop->set_locked(false), "the flag is cleared");
  } else {
    check(false, "a log is open before the flag is set");
  }

  // Every stop above rewrote the day's budget from the closed logs.
  auto accounts_add_up = [&] {
    const auto logs = stored_usage_logs(data);
    double sum = 0;
    bool durations_match = !logs.empty();
    for (const auto& l : logs) {
      if (!l.end) {
        durations_match = false;
        continue;
      }
      const double span = std::chrono::duration<double>(*l.end - l.start).count() / 60.0;
      std::cout << "log " << l.id << ": " << shown(l.start) << " to " << shown(*l.end) << ", " << l.minutes << " min"
                << std::endl;
      durations_match = durations_match && std::abs(span - l.minutes) < 1.0 / 60.0;
      sum += l.minutes;
    }
    check(logs.size() == 5 && durations_match,
          "five usage logs, all closed, each with the whole minutes between its start and end");
    auto used = used_minutes(data, profile);
    std::cout << logs.size() << " logs, " << sum << " min in them, " << used.value_or(-1) << " min used" << std::endl;
    check(used && std::abs(*used - sum) < 1e-6,
          "the day's used minutes, rewritten at the last pause, are the sum of the logs");
  };

  // Idle, nothing playing: the pause comes at the threshold and cuts the log at the last input.
  if (auto log = open_log(stored_usage_logs(data))) {
    hand.set_moving(false);
    const auto last_input = hand.last_move();
    auto ended = closed(log->id, 60s);
    check(ended.has_value(), "idle without media: the usage log is closed");
    if (ended) {
      std::cout << "last input " << shown(last_input) << ", log ended " << shown(*ended->first.end) << ", seen "
                << shown(ended->second) << std::endl;
      check(std::chrono::abs(*ended->first.end - last_input) <= 2s, "it ends at the last input, not at the pause");
      check(ended->second - last_input >= std::chrono::seconds(kIdleThreshold - 1),
            "the pause waits for the idle threshold");
    }
    const auto touch = std::chrono::system_clock::now();
    hand.set_moving(true);
    auto next = reopened(30s);
    check(next && next->start >= touch - 1s, "input again: counting starts again from the input");
  } else {
    check(false, "a log is open before the idle stretch");
  }

  // Idle while the player plays: counted as present; once it stops, the pause starts from the
  // last time it was seen playing.
  if (auto log = open_log(stored_usage_logs(data))) {
    check(vlc_status("Playing", false), "the player plays");
    hand.set_moving(false);
    const auto last_input = hand.last_move();
    check(eventually([&] { return logged(t.temp->root, "but media is playing: vlc"); }, 60s),
          "past the idle threshold the media line names the player");
    auto still = log_by_id(data, log->id);
    check(still && !still->end, "while it plays, the log stays open past the idle threshold");
    const auto stopping = std::chrono::system_clock::now();
    check(vlc_status("Paused", false), "the player pauses");
    const auto stopped = std::chrono::system_clock::now();
    auto ended = closed(log->id, 60s);
    check(ended.has_value(), "idle after the media stopped: the usage log is closed");
    if (ended) {
      std::cout << "last input " << shown(last_input) << ", player paused " << shown(stopped) << ", log ended "
                << shown(*ended->first.end) << std::endl;
      // The player is asked every three seconds (a little more on a busy machine); the last input
      // lies at least the idle threshold before the pause.
      check(*ended->first.end >= stopping - 6s && *ended->first.end <= stopped + 1s &&
                *ended->first.end >= last_input + std::chrono::seconds(kIdleThreshold - 1),
            "it ends when the media was last seen playing, not at the last input");
    }
    accounts_add_up();
    hand.set_moving(true);
    check(reopened(30s).has_value(), "input again: counting goes on");
  } else {
    check(false, "a log is open before the media stretch");
  }

  kill(agent, SIGTERM);
  check(wait_exit(agent, 30s).has_value(), "the program ends when asked");
  return check.finish();
}
