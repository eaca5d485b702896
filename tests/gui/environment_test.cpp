// The whole program started by a child who chose its environment and broke its data folder, in one
// start: the toolkit's inspector asked for (GTK_DEBUG=interactive), a library named as a toolkit
// module (GTK_MODULES, GTK3_MODULES) and preloaded (LD_PRELOAD), a time zone whose date is not
// the system's (TZ), the toolkit's inspector keys turned on in its settings, and a file standing
// where the web view's data folder goes. The program runs,
// its window comes up with the page's data kept in memory (and says so), neither it nor its
// helpers hold those variables or map those libraries, no inspector window appears, and the day
// the page's timer opens is the system zone's date.
//
//   holvanta_environment_test <holvanta_program_under_test> <library as module> <library to preload>
#include <signal.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "process_support.hpp"
#include "program_store.hpp"
#include "store/sqlite.hpp"
#include "temp_home.hpp"
#include "window_test.hpp"
#include "x11_support.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;

namespace {

constexpr const char* kChild = "environment-child";
const std::vector<std::string> kChosen = {"GTK_DEBUG", "GTK_MODULES", "GTK3_MODULES", "LD_PRELOAD", "TZ"};

std::string file_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in a process's environment as the kernel shows it (what it was started with).
std::set<std::string> environment_names(pid_t pid) {
  std::set<std::string> names;
  std::stringstream all(file_text("/proc/" + std::to_string(pid) + "/environ"));
  for (std::string entry; std::getline(all, entry, '\0');) names.insert(entry.substr(0, entry.find('=')));
  return names;
}

// The process and every process below it.
std::vector<pid_t> with_descendants(pid_t root) {
  std::vector<pid_t> out{root};
  for (size_t i = 0; i < out.size(); ++i) {
    for (const auto& e : fs::directory_iterator("/proc")) {
      const std::string name = e.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = file_text(e.path() / "stat");
      const auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 2));
      char state = 0;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid == out[i]) out.push_back(std::stoi(name));
    }
  }
  return out;
}

// The system zone's date now ("%Y-%m-%d"), whatever TZ this process has.
std::string system_date() {
  const char* tz = getenv("TZ");
  const std::optional<std::string> saved = tz ? std::optional<std::string>(tz) : std::nullopt;
  unsetenv("TZ");
  tzset();
  const std::string date = holvanta::timefmt::local_date(std::chrono::system_clock::now());
  if (saved) setenv("TZ", saved->c_str(), 1);
  tzset();
  return date;
}

// The date in UTC shifted by `hours`.
std::string date_at_offset(int hours) {
  const std::tm tm = holvanta::timefmt::utc_tm(std::chrono::system_clock::now() + std::chrono::hours(hours));
  return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::vector<std::string> stored_dates(const fs::path& data, const char* sql) {
  auto conn = holvanta::sql::Connection::open(data / "holvanta.db");
  if (!conn) return {};
  (void)conn->set_busy_timeout(2000);
  auto dates = conn->query_all<std::string>(sql, holvanta::sql::first_text, kChild);
  return dates ? *dates : std::vector<std::string>{};
}

}  // namespace

int main(int argc, char** argv) {
  WindowTest t(argc, argv);
  if (t.failed()) return t.failed();
  if (argc < 4) {
    std::cerr << "usage: holvanta_environment_test <program> <library as module> <library to preload>\n";
    return 2;
  }
  const std::string module = fs::canonical(argv[2]).string();
  const std::string preload = fs::canonical(argv[3]).string();
  Checks check;
  const fs::path data = t.temp->program_data();
  const fs::path log_file = t.temp->program_logs() / "holvanta.log";

  check(store_profile(data, kChild, "heartbeat"), "the store holds a child's profile, whose timer the page starts");
  { std::ofstream(data / "webview") << "not a folder"; }
  check(fs::is_regular_file(data / "webview"), "a file stands where the web view's data folder goes");

  // UTC-12 and UTC+14 are always on different dates, and the system's zone lies between them: one
  // of the two dates is not the system's.
  const std::string system_before = system_date();
  const bool west = date_at_offset(-12) != system_before;
  const std::string zone = west ? "HLV+12" : "HLV-14";
  const std::string zone_date = date_at_offset(west ? -12 : 14);
  std::cout << "system date " << system_before << ", TZ=" << zone << " date " << zone_date << std::endl;

  // The child's own settings turn on the toolkit's inspector keys (Control+Shift+I and D).
  fs::create_directories(t.temp->root / "config/glib-2.0/settings");
  std::ofstream(t.temp->root / "config/glib-2.0/settings/keyfile")
      << "[org/gtk/settings/debug]\nenable-inspector-keybinding=true\ninspector-warning=false\n";

  holvanta::testing::ScopedEnv chosen{{"GSETTINGS_BACKEND", "keyfile"}, {"GTK_DEBUG", "interactive"},
                                      {"GTK_MODULES", module},          {"GTK3_MODULES", module},
                                      {"LD_PRELOAD", preload},          {"TZ", zone}};
  const pid_t agent = start_program(t.program);
  chosen.restore();

  check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline),
        "the program starts and its page shows window main");
  check(eventually([&] { return file_text(log_file).find("kept in memory") != std::string::npos; }),
        "the log says the page's data is kept in memory");
  std::vector<std::string> log_dates;
  check(eventually([&] {
          log_dates = stored_dates(data, "SELECT date FROM usage_logs WHERE profile_id = ?1");
          return !log_dates.empty();
        }),
        "the page starts the timer: a usage log opens");
  const std::string system_after = system_date();
  const auto system_day = [&](const std::string& d) { return d == system_before || d == system_after; };
  const auto days = stored_dates(data, "SELECT date FROM daily_state_new WHERE profile_id = ?1");
  for (const auto& d : days) std::cout << "day row " << d << std::endl;
  check(!log_dates.empty() && system_day(log_dates.front()), "the usage log is dated the system zone's date");
  bool days_ok = !days.empty();
  for (const auto& d : days) days_ok = days_ok && system_day(d) && d != zone_date;
  check(days_ok, "the only day opened is the system zone's date, not TZ's");

  const auto processes = with_descendants(agent);
  std::cout << "the program and its helpers: " << processes.size() << " processes" << std::endl;
  // A process that has ended shows no environment and no mappings.
  bool clean = !file_text("/proc/" + std::to_string(agent) + "/maps").empty(), unmapped = clean;
  for (pid_t pid : processes) {
    const auto names = environment_names(pid);
    for (const auto& name : kChosen) {
      if (!names.count(name)) continue;
      std::cout << "process " << pid << " holds " << name << std::endl;
      clean = false;
    }
    const std::string maps = file_text("/proc/" + std::to_string(pid) + "/maps");
    for (const auto& library : {module, preload}) {
      if (maps.find(library) == std::string::npos) continue;
      std::cout << "process " << pid << " maps " << library << std::endl;
      unmapped = false;
    }
  }
  check(clean, "neither the program nor its helpers hold the variables the child chose");
  check(unmapped, "neither maps the preloaded library or the toolkit module");
  // The inspector opens with the toolkit, before the page runs: by now it would be on screen.
  check(!mapped_without_role("com.quarnivel.holvanta"), "no inspector window is on screen");
  check(press_chord("main", {"Control_L", "Shift_L", "I"}) && press_chord("main", {"Control_L", "Shift_L", "D"}),
        "the inspector's keys reach window main");
  // The toolkit opens the inspector at once on its keys. A close request sent after them reaches
  // the page, which hides the window: once it is hidden the keys have been handled.
  check(send_close_request("main") &&
            t.display->wait_until([&] { return t.display->mapped("main") == false; }, kStepDeadline),
        "a close request after the keys hides window main");
  check(!mapped_without_role("com.quarnivel.holvanta"), "the inspector's keys open no inspector window");

  kill(agent, SIGTERM);
  check(wait_exit(agent, kStepDeadline).has_value(), "the program ends when asked");
  return check.finish();
}
