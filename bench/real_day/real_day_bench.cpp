// What the agent costs on a child's real day, beside timekpr-next, in one run on one machine.
//
// The real program with its real interface runs on a private desktop (Xvfb 1280x800, openbox, a
// mocked logind session), as a returning child leaves it: the child's home on screen and the
// timer counting. It is measured in four states, each for a stretch of time: its window in
// front; covered by a maximised xterm, once as on a compositing desktop (the window redirected
// off screen, so X never reports it covered) and once as on one that does not composite;
// minimised; then in front again, where its PSS beside that at the start shows what the stretch left
// behind. For each state: CPU as a share of one core, wake-ups (context switches of every thread)
// per second, bytes written to storage per second and PSS, of the agent, its web processes and
// the X server it draws on, and the frames its window draws; of the agent's wake-ups, those of
// its own threads (the ones our code starts) apart from the web engine's threads beside them in
// the process. Beside it, in the same stretches, timekpr-next tracks one session on a logind of
// its own. Start to window: from exec to window "main" mapped, for a returning child, against a
// bare WebKitGTK window that shows a static page (the engine's floor), the starts interleaved.
// The engine's floor for a day on screen: the same bare window, its engine set up as the agent's
// is, showing digits that change once a second, measured in front for the same stretch; beside it,
// the heartbeat alone (a copy of the agent's store given the heartbeat's transaction every ten
// seconds, by `bench_real_day --heartbeat-only DIR`), the floor of what the agent writes. With a
// built page of the interface's stack (React and Ant Design in the interface's theme, web/bench),
// the same bare window showing it is the stack's floor, measured the same way. With the end-to-end
// build of the program (the same program, which WebDriver can drive), the parent's round trip: its
// child's home fresh, the PIN page waiting for its digits, and the child's home after the parent's
// panel (PIN, dashboard, settings, statistics, "Back to child mode"), each for the same stretch.
// Memory is read as PSS and as the private memory, counted once whatever else runs.
//
//   bench_real_day <holvanta> <bench_bare_webview> [<stack floor page> [<holvanta_e2e>]]
//   HOLVANTA_BENCH_STATE_SECONDS  length of each measured state (default 180)
//   HOLVANTA_BENCH_STARTS         starts of each program for start to window (default 5)
//   HOLVANTA_BENCH_DAY_MINUTES    then the window in front for this long, its memory read each
//                                 minute (default 0: not run)
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/desktop_world.hpp"
#include "gui/process_support.hpp"
#include "gui/temp_home.hpp"
#include "gui/x11_support.hpp"
#include "peer.hpp"
#include "proc_sample.hpp"
#include "store/database.hpp"
#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "store/sqlite.hpp"
#include "store/usage_logs.hpp"
#include "support/webdriver.hpp"
#include "util/ids.hpp"
#include "util/timefmt.hpp"
#include "x_window.hpp"

using namespace holvanta::guitest;
using namespace holvanta::bench;
using namespace std::chrono_literals;

namespace {

FILE* report = stdout;

void say(const std::string& text) {
  std::fprintf(report, "%s\n", text.c_str());
  std::fflush(report);
}

long env_number(const char* name, long fallback) {
  const char* s = std::getenv(name);
  return s ? std::max(1L, std::atol(s)) : fallback;
}

// The first line of a /proc file that starts with `key`, or the whole first line.
std::string proc_line(const char* file, const std::string& key = {}) {
  FILE* f = std::fopen(file, "r");
  if (!f) return "?";
  char buf[512];
  std::string found = "?";
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (key.empty() || line.starts_with(key)) {
      found = key.empty() ? line : line.substr(line.find(':') + 1);
      break;
    }
  }
  std::fclose(f);
  while (found.starts_with(' ') || found.starts_with('\t')) found.erase(0, 1);
  return found;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::optional<holvanta::sql::Connection> store(const fs::path& data) {
  auto conn = holvanta::sql::Connection::open(data / "holvanta.db");
  if (!conn) return std::nullopt;
  (void)conn->set_busy_timeout(2000);
  return std::move(*conn);
}

bool timer_counting(const fs::path& data) {
  auto conn = store(data);
  if (!conn) return false;
  auto n = conn->query_optional<int64_t>("SELECT COUNT(*) FROM usage_logs WHERE end_time IS NULL",
                                         holvanta::sql::first_int64);
  return n && *n && **n > 0;
}

constexpr const char* kParentPin = "246810";

// The settings a child's machine has once the parent set it up: onboarding done, a parent PIN,
// the first profile logged in again at start and its timer started by itself.
bool make_returning_child(const fs::path& data) {
  auto conn = store(data);
  if (!conn) return false;
  auto profile = conn->query_optional<std::string>("SELECT id FROM profiles LIMIT 1", holvanta::sql::first_text);
  auto pin = holvanta::bcrypt_hash(kParentPin, 10);
  if (!profile || !*profile || !pin) return false;
  return conn
      ->execute(
          "UPDATE settings SET onboarding_completed = 1, pin_hash = ?1, last_active_profile_id = ?2, "
          "auto_login_mode = 'last_active', auto_start_timer = 1 WHERE id = 1",
          *pin, **profile)
      .has_value();
}

// The heartbeat alone, on a copy of the agent's store: a usage log opened, then the agent's
// heartbeat transaction every ten seconds until killed.
int heartbeat_only(const fs::path& dir) {
  auto db = holvanta::open_database(dir);
  if (!db) return 1;
  auto profiles = holvanta::list_profiles(**db);
  if (!profiles || profiles->empty()) return 1;
  auto now = [] { return std::chrono::system_clock::now(); };
  const auto start = holvanta::timefmt::to_rfc3339_local(now());
  if (!holvanta::insert_usage_log(**db, profiles->front().id, holvanta::timefmt::local_date(now()), start)) return 1;
  for (;;) {
    std::this_thread::sleep_for(10s);
    if (!holvanta::record_heartbeat(**db, holvanta::timefmt::to_rfc3339_local(now()))) return 1;
  }
}

// Exec to window "main" mapped, in milliseconds; the program is ended afterwards.
std::optional<double> start_to_window(const std::string& program, DisplayWatch& display) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = start_program(program, "/dev/null", "/dev/null");
  const bool shown = display.wait_until([&] { return display.mapped("main") == true; }, 120s);
  const auto at = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  if (!wait_exit(pid, 30s)) say("  (a program did not end on SIGTERM and was killed)");
  // The next start must not find the previous window.
  display.wait_until([&] { return !display.mapped("main").has_value(); }, 30s);
  if (!shown) return std::nullopt;
  return std::chrono::duration<double, std::milli>(at - started).count();
}

// The processes measured, sampled together.
struct Watched {
  std::string label;
  std::vector<pid_t> pids;  // summed
};

std::map<pid_t, ProcSample> sample_all(const std::vector<Watched>& watched) {
  std::map<pid_t, ProcSample> out;
  for (const auto& w : watched)
    for (pid_t p : w.pids)
      if (auto s = sample_process(p)) out[p] = *s;
  return out;
}

Cost cost_of(const Watched& w, const std::map<pid_t, ProcSample>& before, const std::map<pid_t, ProcSample>& after) {
  Cost sum;
  for (pid_t p : w.pids) {
    auto b = before.find(p), a = after.find(p);
    if (b == before.end() || a == after.end()) continue;
    sum += cost_between(b->second, a->second, p);
  }
  return sum;
}

// The threads our code starts, by the names it gives them: "watchers" and "site-visits"
// (src/app/watchers.cpp), the sync scheduler, the realtime doorbell and the update loop (src/sync,
// src/update), and GLib's D-Bus worker, which carries our session watchers' calls and signals. The
// async runtime's workers, which run the page's commands, carry the process's name, as the main
// thread and one of the web engine's own threads do: they are counted in the process's figure only.
constexpr const char* kOwnThreads[] = {"watchers", "site-visits", "sync-scheduler", "doorbell", "auto-update", "gdbus"};

std::string own_thread_names() {
  std::string out;
  for (const char* name : kOwnThreads) out += (out.empty() ? "" : ", ") + std::string(name);
  return out;
}

double own_wakeups(const Cost& agent) {
  double sum = 0;
  for (const char* name : kOwnThreads) {
    if (auto it = agent.wakeups_by_thread.find(name); it != agent.wakeups_by_thread.end()) sum += it->second;
  }
  return sum;
}

std::string figure(double v, int decimals = 2) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

struct StateFigures {
  std::string name;
  double seconds = 0;
  double frames_per_second = 0;
  bool frames_seen = true;  // X counts nothing drawn behind a cover on a desktop that does not composite
  std::vector<std::pair<std::string, Cost>> costs;  // by label, in the order watched

  const Cost* find(const std::string& label) const {
    for (const auto& [l, c] : costs)
      if (l == label) return &c;
    return nullptr;
  }
};

// A program's processes: the program and every helper it started, grouped by what they are.
std::vector<Watched> program_processes(pid_t agent, const std::string& label = "agent") {
  Watched web{"web process", {}}, network{"network process", {}}, other{"other helpers", {}};
  for (pid_t p : descendants(agent)) {
    const std::string name = process_name(p);
    if (name.starts_with("WebKitWebProces"))
      web.pids.push_back(p);
    else if (name.starts_with("WebKitNetworkPr"))
      network.pids.push_back(p);
    else
      other.pids.push_back(p);
  }
  std::vector<Watched> out{{label, {agent}}, web, network};
  if (!other.pids.empty()) out.push_back(other);
  return out;
}

StateFigures measure(const std::string& name, std::chrono::seconds span, const std::vector<Watched>& watched,
                     const FrameCounter& frames) {
  StateFigures out;
  out.name = name;
  auto before = sample_all(watched);
  const auto from = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  auto after = sample_all(watched);
  const auto to = std::chrono::steady_clock::now();
  out.seconds = std::chrono::duration<double>(to - from).count();
  out.frames_per_second = static_cast<double>(frames.frames_between(from, to)) / out.seconds;
  for (const auto& w : watched) out.costs.emplace_back(w.label, cost_of(w, before, after));
  return out;
}

void print_state(const StateFigures& s) {
  say("");
  say("== " + s.name + " (" + figure(s.seconds, 0) + " s)");
  if (s.frames_seen)
    say("  frames drawn by window \"main\": " + figure(s.frames_per_second) + " /s");
  else
    say("  frames drawn by window \"main\": not seen (X draws nothing of a covered window that is not redirected)");
  char line[200];
  std::snprintf(line, sizeof line, "  %-26s %10s %12s %13s %9s %11s", "process", "CPU %core", "wake-ups/s",
                "written KB/s", "PSS MB", "private MB");
  say(line);
  for (const auto& [label, c] : s.costs) {
    std::snprintf(line, sizeof line, "  %-26s %10.3f %12.2f %13.3f %9s %11s", label.c_str(), c.cpu_percent, c.wakeups,
                  c.written_kb, c.pss_mb ? figure(*c.pss_mb, 1).c_str() : "-",
                  c.private_mb ? figure(*c.private_mb, 1).c_str() : "-");
    say(line);
  }
  if (const Cost* agent = s.find("agent")) {
    std::string own =
        "  the agent's own threads (" + own_thread_names() + "): " + figure(own_wakeups(*agent)) + " wake-ups/s;";
    for (const char* name : kOwnThreads) {
      auto it = agent->wakeups_by_thread.find(name);
      own += std::string(" ") + name + " " + figure(it == agent->wakeups_by_thread.end() ? 0.0 : it->second) + "/s";
    }
    say(own);
  }
  // Where the program's and its page's wake-ups come from, beside the engine's floor's.
  for (const auto& [label, c] : s.costs) {
    if (label != "agent" && label != "bare window" && label != "web process") continue;
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& [thread, rate] : c.wakeups_by_thread)
      if (rate >= 0.05) rows.emplace_back(rate, thread);
    std::sort(rows.rbegin(), rows.rend());
    std::string top = "  busiest threads, " + label + ":";
    for (size_t i = 0; i < rows.size() && i < 8; ++i)
      top += (i ? ", " : " ") + rows[i].second + " " + figure(rows[i].first) + "/s";
    say(top);
  }
}

// The program measured (the agent, or the bare window of the engine's floor) and its helpers.
constexpr const char* kProgramLabels[] = {"agent", "bare window", "web process", "network process", "other helpers"};

bool is_program(const std::string& label) {
  return std::find(std::begin(kProgramLabels), std::end(kProgramLabels), label) != std::end(kProgramLabels);
}

double agent_and_web(const StateFigures& s, double Cost::*what) {
  double sum = 0;
  for (const auto& [label, cost] : s.costs)
    if (is_program(label)) sum += cost.*what;
  return sum;
}

double agent_and_web_pss(const StateFigures& s, std::optional<double> Cost::*what = &Cost::pss_mb) {
  double sum = 0;
  for (const auto& [label, cost] : s.costs)
    if (is_program(label)) sum += (cost.*what).value_or(0);
  return sum;
}

// The PSS (or the private memory) of the program and its helpers in one sampling, MB.
double program_memory(const std::vector<Watched>& watched, const std::map<pid_t, ProcSample>& samples,
                      std::optional<double> ProcSample::*what = &ProcSample::pss_mb) {
  double sum = 0;
  for (const auto& w : watched) {
    if (!is_program(w.label)) continue;
    for (pid_t p : w.pids)
      if (auto it = samples.find(p); it != samples.end()) sum += (it->second.*what).value_or(0);
  }
  return sum;
}

// The program's memory over a longer stretch in front, read once a minute.
struct MemoryReading {
  double minutes = 0, pss_mb = 0, private_mb = 0;
};

std::optional<double> peer_figure(const StateFigures& s, double Cost::*what) {
  const Cost* c = s.find("timekpr-next");
  if (!c) return std::nullopt;
  return c->*what;
}

void goal_row(const std::string& what, double value, const std::string& goal, bool met, std::optional<double> peer) {
  char line[240];
  std::string ratio = "-";
  if (peer && *peer > 0) ratio = figure(value / *peer, 1) + "x";
  std::snprintf(line, sizeof line, "  %-52s %10s  %-8s %-7s %10s %8s", what.c_str(), figure(value).c_str(),
                goal.c_str(), met ? "met" : "NOT MET", peer ? figure(*peer).c_str() : "-", ratio.c_str());
  say(line);
}

// The parent's round trip, in the end-to-end build (the same program, which WebDriver can drive):
// the child's home fresh, then the PIN page the header's parent-panel item opens, waiting for its
// digits; the PIN, the dashboard, the settings and the statistics, each shown for a few seconds;
// "Back to child mode", and the child's home again. Pages are changed as the header's links change
// them (in the page, without a reload); the PIN is typed as key presses.
struct RoundTrip {
  std::vector<StateFigures> states;  // the child's home fresh, the PIN page, the child's home after
  double private_fresh = 0, private_after = 0;
  std::string error;
};

constexpr const char* kGo =
    "history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate')); "
    "return location.pathname";
constexpr const char* kPath = "return location.pathname";
constexpr const char* kFocusInPin =
    "return !!document.activeElement && document.activeElement.matches('.pin-input input')";
constexpr const char* kBackToChild =
    "const b = document.querySelector('header .ant-btn-primary'); if (b) b.click(); return !!b";

RoundTrip parent_round_trip(const std::string& program, const std::string& driver, DisplayWatch& display,
                            const fs::path& data, std::chrono::seconds span, const std::vector<Watched>& beside) {
  RoundTrip out;
  // The desktop shows the programs only their own data folders; WebKitWebDriver and the program in
  // automation read GLib's settings schemas, and abort without them.
  setenv("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas", 0);
  try {
    DriverSession session(driver, program);
    auto script = [&](const char* js, const nlohmann::json& args = nlohmann::json::array()) {
      return session.execute(js, args, 30s).value_or(nullptr);
    };
    auto at = [&](const std::string& path, std::chrono::seconds limit = 30s) {
      return eventually([&] { return script(kPath) == path; }, limit);
    };
    pid_t agent = -1;
    for (pid_t p : descendants(session.driver_pid()))
      if (process_name(p).starts_with("holvanta")) agent = p;
    std::optional<unsigned long> window;
    if (agent <= 0 || !eventually([&] { return display.mapped("main") == true && timer_counting(data); }, 120s) ||
        !(window = window_with_role("main")))
      throw std::runtime_error("the child's home did not come up with its timer counting");
    FrameCounter frames(*window);
    if (!frames.ok()) throw std::runtime_error("no frame counter on the window");
    activate_window(*window);
    std::this_thread::sleep_for(20s);
    std::vector<Watched> watched = program_processes(agent);
    watched.insert(watched.end(), beside.begin(), beside.end());
    out.states.push_back(
        measure("the end-to-end build: the child's home in front, fresh, timer counting", span, watched, frames));
    out.private_fresh = program_memory(watched, sample_all(watched), &ProcSample::private_mb);

    script(kGo, {"/pin-entry"});
    if (!at("/pin-entry") || !eventually([&] { return script(kFocusInPin) == true; }, 30s))
      throw std::runtime_error("the PIN page did not show with the focus in its first box");
    std::this_thread::sleep_for(2s);
    out.states.push_back(
        measure("the PIN page in front, waiting for its digits, timer counting behind it", span, watched, frames));

    for (char digit : std::string(kParentPin)) {
      if (!eventually([&] { return script(kFocusInPin) == true; }, 30s) ||
          !session.type_into_focus(std::string(1, digit)))
        throw std::runtime_error("the PIN could not be typed");
    }
    if (!at("/parent")) throw std::runtime_error("the PIN did not open the parent's dashboard");
    std::this_thread::sleep_for(5s);
    for (const char* page : {"/parent/settings", "/parent/statistics"}) {
      script(kGo, {page});
      if (!at(page)) throw std::runtime_error(std::string("the parent's page ") + page + " did not open");
      std::this_thread::sleep_for(5s);
    }
    if (script(kBackToChild) != true || !at("/child") || !eventually([&] { return timer_counting(data); }, 60s))
      throw std::runtime_error("\"Back to child mode\" did not bring the child's home back counting");
    std::this_thread::sleep_for(20s);
    out.states.push_back(measure(
        "the child's home after the parent's panel (PIN, dashboard, settings, statistics, back), timer counting", span,
        watched, frames));
    out.private_after = program_memory(watched, sample_all(watched), &ProcSample::private_mb);
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  display.wait_until([&] { return !display.mapped("main").has_value(); }, 30s);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--heartbeat-only") return heartbeat_only(argv[2]);
  if (argc < 3) {
    std::fputs("usage: bench_real_day <holvanta> <bench_bare_webview> [<stack floor page> [<holvanta_e2e>]]\n", stderr);
    return 2;
  }
  const std::string agent_program = argv[1], bare_program = argv[2];
  const std::string stack_page = argc > 3 ? argv[3] : "";
  // WebKitWebDriver starts the program from a path of its own.
  const std::string e2e_program = argc > 4 ? fs::absolute(argv[4]).string() : "";
  const auto span = std::chrono::seconds(env_number("HOLVANTA_BENCH_STATE_SECONDS", 180));
  const long starts = env_number("HOLVANTA_BENCH_STARTS", 5);
  const char* day_setting = std::getenv("HOLVANTA_BENCH_DAY_MINUTES");
  const long day_minutes = day_setting ? std::max(0L, std::atol(day_setting)) : 0;
  // The desktop's mocks and the programs talk on standard output and error; the figures go to
  // the original standard output alone.
  report = fdopen(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0), "w");  // not inherited by the programs measured
  if (!report || !std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) return 1;

  const std::string load_at_start = proc_line("/proc/loadavg");
  TempHome temp;
  PrivateDesktop desktop(1280, 800);
  if (!desktop.error().empty()) {
    say("private desktop: " + desktop.error());
    return 1;
  }
  desktop.show_program_data(temp.root);
  DisplayWatch display;
  if (!display.ok()) {
    say("no display");
    return 1;
  }
  const fs::path data = temp.program_data();

  // A first start makes the store (and the web view's folders); then the parent's set-up.
  if (!start_to_window(agent_program, display) || !make_returning_child(data)) {
    say("the first start did not show its window or left no store to set up");
    return 1;
  }

  std::vector<double> agent_ms, bare_ms;
  for (long i = 0; i < starts; ++i) {
    if (auto ms = start_to_window(bare_program, display)) bare_ms.push_back(*ms);
    if (auto ms = start_to_window(agent_program, display)) agent_ms.push_back(*ms);
  }
  if (agent_ms.empty() || bare_ms.empty()) {
    say("start to window: a program never showed its window");
    return 1;
  }

  PeerWorld peer;
  if (!peer.error().empty()) say("timekpr-next not measured: " + peer.error());

  const pid_t agent = start_program(agent_program, "/dev/null", "/dev/null");
  std::optional<unsigned long> window;
  const bool up = eventually([&] { return display.mapped("main") == true && timer_counting(data); }, 120s) &&
                  (window = window_with_role("main")).has_value();
  if (!up) {
    say("the child's home did not come up with its timer counting");
    kill(agent, SIGKILL);
    return 1;
  }
  FrameCounter frames(*window);
  if (!frames.ok()) {
    say("the X server has no Damage or Composite extension");
    kill(agent, SIGKILL);
    return 1;
  }
  // Start-up work (the page's first calls, the first sync attempts, the first heartbeats) is not
  // what this measures.
  std::this_thread::sleep_for(20s);
  std::vector<Watched> watched = program_processes(agent);
  watched.push_back({"X server (Xvfb)", {desktop.display_server()}});
  if (peer.error().empty()) watched.push_back({"timekpr-next", {peer.daemon()}});

  std::vector<StateFigures> states;
  activate_window(*window);
  const double pss_at_first = program_memory(watched, sample_all(watched));
  const auto first_at = std::chrono::steady_clock::now();
  states.push_back(measure("visible: the child's home in front, timer counting", span, watched, frames));

  const pid_t cover = desktop.start_detached({"xterm", "-maximized"});
  if (cover < 0 || !eventually([] { return class_mapped("xterm"); }, 60s)) say("  (the covering xterm did not show)");
  std::this_thread::sleep_for(2s);
  states.push_back(measure("covered: a maximised window in front of it, timer counting", span, watched, frames));
  frames.set_redirected(false);
  std::this_thread::sleep_for(2s);
  states.push_back(
      measure("covered, desktop not compositing: X reports the window covered, timer counting", span, watched, frames));
  states.back().frames_seen = false;
  frames.set_redirected(true);
  desktop.stop(cover);

  activate_window(*window);
  std::this_thread::sleep_for(2s);
  minimise_window(*window);
  if (!eventually([&] { return display.mapped("main") == false; }, 30s)) say("  (the window did not minimise)");
  std::this_thread::sleep_for(2s);
  states.push_back(measure("minimised, timer counting", span, watched, frames));

  // In front again, after the same settling time: what the day so far left behind.
  activate_window(*window);
  if (!eventually([&] { return display.mapped("main") == true; }, 30s)) say("  (the window did not come back)");
  std::this_thread::sleep_for(20s);
  const double pss_at_last = program_memory(watched, sample_all(watched));
  const double minutes_between =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - first_at).count() / 60;

  // Private memory beside PSS: it does not move with what else runs on the machine.
  std::vector<MemoryReading> day;
  const auto day_from = std::chrono::steady_clock::now();
  for (long minute = 0; day_minutes > 0 && minute <= day_minutes; ++minute) {
    if (minute > 0) std::this_thread::sleep_until(day_from + std::chrono::minutes(minute));
    std::vector<Watched> now = program_processes(agent);  // a helper started meanwhile counts too
    const auto samples = sample_all(now);
    day.push_back({static_cast<double>(minute), program_memory(now, samples),
                   program_memory(now, samples, &ProcSample::private_mb)});
  }

  const bool still_counting = timer_counting(data);
  const bool peer_counting = peer.error().empty() && peer.tracking();
  kill(agent, SIGTERM);
  (void)wait_exit(agent, 30s);
  display.wait_until([&] { return !display.mapped("main").has_value(); }, 30s);

  // The heartbeat alone, beside the engine's floor, on a copy of the store the agent left.
  const fs::path heartbeat_dir = temp.root / "heartbeat-only";
  std::error_code copy_error;
  fs::create_directories(heartbeat_dir, copy_error);
  for (const char* file : {"holvanta.db", "holvanta.db-wal"})
    if (fs::exists(data / file)) fs::copy_file(data / file, heartbeat_dir / file, copy_error);
  const pid_t heartbeat =
      copy_error ? -1 : desktop.start_detached({"/proc/self/exe", "--heartbeat-only", heartbeat_dir.string()});
  if (heartbeat < 0) say("  (the heartbeat alone did not start)");

  // A floor, in front, after the same settling time: the bare window with its arguments.
  auto measure_floor = [&](const std::string& name, std::vector<std::string> args,
                           std::vector<Watched> beside) -> std::optional<StateFigures> {
    args.insert(args.begin(), bare_program);
    const pid_t bare = desktop.start_detached(args);
    std::optional<unsigned long> bare_window;
    std::optional<StateFigures> out;
    if (bare > 0 && display.wait_until([&] { return display.mapped("main") == true; }, 120s) &&
        (bare_window = window_with_role("main"))) {
      FrameCounter bare_frames(*bare_window);
      activate_window(*bare_window);
      std::this_thread::sleep_for(20s);
      std::vector<Watched> bare_watched = program_processes(bare, "bare window");
      bare_watched.push_back({"X server (Xvfb)", {desktop.display_server()}});
      bare_watched.insert(bare_watched.end(), beside.begin(), beside.end());
      out = measure(name, span, bare_watched, bare_frames);
    } else {
      say("  (the bare window of " + name + " did not show)");
    }
    if (bare > 0) desktop.stop(bare);
    display.wait_until([&] { return !display.mapped("main").has_value(); }, 30s);
    return out;
  };
  std::vector<Watched> beside_floor;
  if (heartbeat > 0) beside_floor.push_back({"the heartbeat alone", {heartbeat}});
  const std::optional<StateFigures> floor =
      measure_floor("the engine's floor: a bare WebKitGTK window set up as the agent's, digits changing once a second",
                    {"--ticking"}, beside_floor);
  if (heartbeat > 0) desktop.stop(heartbeat);
  std::optional<StateFigures> stack_floor;
  if (!stack_page.empty()) {
    stack_floor = measure_floor(
        "the stack's floor: the same bare window showing React and Ant Design in the interface's theme, "
        "the countdown's digits changing once a second",
        {"--page", stack_page}, {});
  }

  std::optional<RoundTrip> round_trip;
  if (!e2e_program.empty()) {
    std::vector<Watched> beside;
    if (peer.error().empty()) beside.push_back({"timekpr-next", {peer.daemon()}});
    round_trip = parent_round_trip(e2e_program, WEBKIT_WEBDRIVER, display, data, span, beside);
  }

  say("holvanta beside timekpr-next, one run on one machine; figures per process, a share of one core for CPU");
  say("machine: " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " x " + proc_line("/proc/cpuinfo", "model name") +
      ", memory " + proc_line("/proc/meminfo", "MemTotal") + "; load average at the start " + load_at_start +
      ", at the end " + proc_line("/proc/loadavg"));
  for (const auto& s : states) print_state(s);
  if (floor) print_state(*floor);
  if (stack_floor) print_state(*stack_floor);
  if (round_trip) {
    for (const auto& state : round_trip->states) print_state(state);
    if (!round_trip->error.empty()) say("\n  the parent's round trip stopped: " + round_trip->error);
  }
  say("");
  say("== start to window, median of " + std::to_string(starts) + " starts each (ms)");
  const double agent_start = median(agent_ms), bare_start = median(bare_ms);
  say("  returning child (holvanta): " + figure(agent_start, 0) + "  (min " +
      figure(*std::min_element(agent_ms.begin(), agent_ms.end()), 0) + ", max " +
      figure(*std::max_element(agent_ms.begin(), agent_ms.end()), 0) + ")");
  say("  bare WebKitGTK window, static page: " + figure(bare_start, 0) + "  (min " +
      figure(*std::min_element(bare_ms.begin(), bare_ms.end()), 0) + ", max " +
      figure(*std::max_element(bare_ms.begin(), bare_ms.end()), 0) + ")");

  say("");
  say("== goals");
  char head[240];
  std::snprintf(head, sizeof head, "  %-52s %10s  %-8s %-7s %10s %8s", "figure", "holvanta", "goal", "", "timekpr",
                "ratio");
  say(head);
  const StateFigures &visible = states[0], &covered = states[1], &covered_plain = states[2], &minimised = states[3];
  auto x_cpu = [](const StateFigures& s) {
    const Cost* c = s.find("X server (Xvfb)");
    return c ? c->cpu_percent : 0.0;
  };
  goal_row("visible: frames per second", visible.frames_per_second, "<= 1", visible.frames_per_second <= 1.05,
           std::nullopt);
  const double visible_cpu = agent_and_web(visible, &Cost::cpu_percent);
  goal_row("visible: agent + web processes, CPU % of one core", visible_cpu, "<= 2", visible_cpu <= 2,
           peer_figure(visible, &Cost::cpu_percent));
  goal_row("visible: X server, CPU % of one core", x_cpu(visible), "<= 1", x_cpu(visible) <= 1, std::nullopt);
  // The agent's own threads: the goal; the whole process (the web engine's threads in it too) beside it.
  auto own_row = [&](const std::string& which, const StateFigures& s) {
    const Cost& process = *s.find("agent");
    const double own = own_wakeups(process);
    goal_row(which + ": own threads, wake-ups/s", own, "<= 3", own <= 3, peer_figure(s, &Cost::wakeups));
    say("    (own threads: " + own_thread_names() +
        "; the whole agent process, the web engine's threads too: " + figure(process.wakeups) + ")");
  };
  for (const StateFigures* s : {&covered, &minimised}) {
    const std::string which = s == &covered ? "covered, compositing" : "minimised";
    goal_row(which + ": frames per second", s->frames_per_second, "0", s->frames_per_second == 0, std::nullopt);
    const double cpu = agent_and_web(*s, &Cost::cpu_percent);
    goal_row(which + ": agent + web processes, CPU % of one core", cpu, "<= 0.5", cpu <= 0.5,
             peer_figure(*s, &Cost::cpu_percent));
    own_row(which, *s);
  }
  const double plain_cpu = agent_and_web(covered_plain, &Cost::cpu_percent);
  goal_row("covered, not compositing: agent + web, CPU %", plain_cpu, "<= 0.5", plain_cpu <= 0.5,
           peer_figure(covered_plain, &Cost::cpu_percent));
  own_row("covered, not compositing", covered_plain);
  own_row("visible", visible);
  const double written = agent_and_web(visible, &Cost::written_kb);
  goal_row("visible: agent + web processes, written KB/s", written, "<= 1", written <= 1,
           peer_figure(visible, &Cost::written_kb));
  const double pss = agent_and_web_pss(visible);
  std::optional<double> peer_pss;
  if (const Cost* c = visible.find("timekpr-next")) peer_pss = c->pss_mb;
  goal_row("visible: agent + web processes, PSS MB", pss, "<= 200", pss <= 200, peer_pss);
  say("    (PSS shares each library's pages among every process that maps them: it is the agent's own only "
      "while no other WebKit program runs on the machine. Counted once, private to the agent and its "
      "helpers: " +
      figure(agent_and_web_pss(visible, &Cost::private_mb), 1) + " MB)");
  const double growth = pss_at_last - pss_at_first;
  goal_row("in front again after " + figure(minutes_between, 0) + " min: PSS growth, MB", growth, "<= 2", growth <= 2,
           std::nullopt);
  say("    (in front at the start " + figure(pss_at_first, 1) + " MB, at the end " + figure(pss_at_last, 1) + " MB)");
  goal_row("start to window, returning child / bare WebKitGTK window", agent_start / bare_start, "<= 1.5",
           agent_start / bare_start <= 1.5, std::nullopt);
  if (round_trip && round_trip->states.size() == 3) {
    // The same goals as the child's home in front, and against the same build's fresh child's home in
    // the same run: what the engine's threads and the page's memory keep after the parent has been.
    const StateFigures &fresh = round_trip->states[0], &pin_page = round_trip->states[1],
                       &after = round_trip->states[2];
    say("");
    say("== the PIN page and the child's home after the parent's panel (the end-to-end build, driven by "
        "WebDriver), beside its own fresh child's home");
    auto process_wakeups = [](const StateFigures& s, const std::string& label) {
      const Cost* c = s.find(label);
      return c ? c->wakeups : 0.0;
    };
    for (const StateFigures* s : {&pin_page, &after}) {
      const std::string which = s == &pin_page ? "PIN page" : "after the parent's panel";
      goal_row(which + ": frames per second", s->frames_per_second, "<= 1", s->frames_per_second <= 1.05, std::nullopt);
      const double cpu = agent_and_web(*s, &Cost::cpu_percent);
      goal_row(which + ": agent + web processes, CPU %", cpu, "<= 2", cpu <= 2, peer_figure(*s, &Cost::cpu_percent));
      own_row(which, *s);
      for (const char* label : {"agent", "web process"}) {
        const double now = process_wakeups(*s, label), before = process_wakeups(fresh, label);
        goal_row(which + ": " + label + ", wake-ups/s", now, "<= " + figure(1.25 * before, 1), now <= 1.25 * before,
                 std::nullopt);
      }
    }
    say("    (the child's home fresh: agent + web processes " + figure(agent_and_web(fresh, &Cost::cpu_percent)) +
        " % CPU; wake-ups/s, agent process " + figure(process_wakeups(fresh, "agent")) + ", web process " +
        figure(process_wakeups(fresh, "web process")) + "; goal: a quarter more at most)");
    const double private_growth = round_trip->private_after - round_trip->private_fresh;
    goal_row("after the parent's panel: private memory growth, MB", private_growth, "<= 2", private_growth <= 2,
             std::nullopt);
    say("    (agent + helpers, counted once: fresh " + figure(round_trip->private_fresh, 1) + " MB, after " +
        figure(round_trip->private_after, 1) + " MB)");
  }
  if (floor) {
    say("");
    say("== the engine's floor beside the agent, in front (bare window + its web processes)");
    say("  frames per second: " + figure(visible.frames_per_second) + " / " + figure(floor->frames_per_second));
    const double floor_cpu = agent_and_web(*floor, &Cost::cpu_percent);
    say("  CPU % of one core: " + figure(visible_cpu) + " / " + figure(floor_cpu) + " (" +
        figure(visible_cpu - floor_cpu) + " above the floor)");
    const double floor_pss = agent_and_web_pss(*floor);
    say("  PSS MB: " + figure(pss, 1) + " / " + figure(floor_pss, 1) + " (" + figure(pss - floor_pss, 1) +
        " above the floor)");
    if (const Cost* beat = floor->find("the heartbeat alone")) {
      say("  written KB/s, the agent / the heartbeat alone on a copy of its store: " + figure(written) + " / " +
          figure(beat->written_kb));
    }
  }
  if (stack_floor) {
    // A memory floor: the page is the stack's least, not the child's home, so its processor time
    // (printed with its state above) is no floor for the agent's.
    say("");
    say("== the stack's floor beside the agent, in front (bare window showing React and Ant Design + its web "
        "processes)");
    const double stack_pss = agent_and_web_pss(*stack_floor);
    say("  PSS MB: " + figure(pss, 1) + " / " + figure(stack_pss, 1) + " (" + figure(pss - stack_pss, 1) +
        " above the floor; the goal leaves " + figure(200 - stack_pss, 1) + " MB above it)");
  }
  if (day.size() > 1) {
    say("");
    say("== in front for " + std::to_string(day_minutes) +
        " more minutes, timer counting: agent + web processes, MB (minute: PSS / private)");
    std::string line = " ";
    for (const auto& r : day) {
      if (static_cast<long>(r.minutes) % 10 != 0 && &r != &day.back()) continue;
      line += " " + figure(r.minutes, 0) + ": " + figure(r.pss_mb, 1) + " / " + figure(r.private_mb, 1) + ";";
    }
    say(line);
    // The first reading follows the minimised state, in which the engine gives memory back; the
    // second half shows whether a day in front keeps growing.
    const auto peak = std::max_element(day.begin(), day.end(),
                                       [](const auto& a, const auto& b) { return a.private_mb < b.private_mb; });
    const MemoryReading& half = day[(day.size() - 1) / 2];
    const double half_hours = (day.back().minutes - half.minutes) / 60;
    say("  private memory: " + figure(day.front().private_mb, 1) + " MB at first, at most " +
        figure(peak->private_mb, 1) + " at minute " + figure(peak->minutes, 0) + "; over the second half " +
        figure(half.private_mb, 1) + " -> " + figure(day.back().private_mb, 1) + " MB (" +
        figure((day.back().private_mb - half.private_mb) / half_hours, 2) + " MB an hour)");
  }
  if (!still_counting) say("  the timer was no longer counting at the end: the figures are not a counting day");
  if (peer.error().empty() && !peer_counting) say("  timekpr-next did not count the session");
  return still_counting ? 0 : 1;
}
