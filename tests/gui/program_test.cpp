// The whole program under a real display, driven from outside as a user and the system would:
// started in a temporary HOME, its page (a stand-in for the web interface, linked in place of the
// embedded one) calls real commands, the close button and a second launch are used, and the program
// is ended in each way a desktop can end it: closed once quitting is allowed, killed from a
// terminal, ended by the session (logind and the session manager, mocked on private buses), and
// cut off from the display. What other programs of the user may do to it meanwhile (SIGUSR1, its
// web processes killed, its window destroyed) it outlives, and a paired agent tells the parent of
// the locked screen at the day's end only once the expiry view is up (a fake backend).
//
//   holvanta_program_test <path of holvanta_program_under_test>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "fake_backend/fake_backend.hpp"
#include "process_support.hpp"
#include "session_mocks.hpp"
#include "store/daily_state.hpp"
#include "store/database_lock.hpp"
#include "store/device_config.hpp"
#include "store/profiles.hpp"
#include "store/usage_logs.hpp"
#include "temp_home.hpp"
#include "util/clock.hpp"
#include "util/timefmt.hpp"
#include "window_test.hpp"
#include "x11_support.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;

namespace {

// A loopback port that nothing listens on right now.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

bool listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// The clean-exit mark the last run left; nullopt when the store cannot be read.
std::optional<int64_t> clean_exit_mark(const fs::path& data_dir) {
  auto db = holvanta::open_database(data_dir);
  if (!db) return std::nullopt;
  auto v =
      (*db)->lock()->query_one<int64_t>("SELECT clean_exit FROM settings WHERE id = 1", holvanta::sql::first_int64);
  if (!v) return std::nullopt;
  return *v;
}

// A device paired with `backend` and a child ("heartbeat", which the page logs in and starts the
// timer for) with a 2-minute limit of which 115 s are used today, as the backend's settings say too.
bool pair_with_a_child_nearly_done(const fs::path& data_dir, holvanta::testing::FakeBackend& backend,
                                   const std::string& token) {
  const std::string child = "program-test-child";
  const std::string device = backend.add_device(token);
  backend.add_profile("family-1", child, "heartbeat");
  backend.set_child_settings(child, {{"daily_limit_minutes", 2}});
  auto db = holvanta::open_database(data_dir);
  if (!db || !holvanta::upsert_profile(**db, child, "heartbeat", std::nullopt)) return false;
  holvanta::ProfileSettings settings;
  settings.profile_id = child;
  settings.daily_limit_minutes = 2;
  auto clock = holvanta::system_clock();
  const auto now = clock->wall();
  auto log = holvanta::insert_usage_log(**db, child, holvanta::timefmt::local_date(now),
                                        holvanta::timefmt::to_rfc3339_local(now - std::chrono::seconds(200)));
  return holvanta::save_profile_settings(**db, settings) && log &&
         holvanta::end_usage_log(**db, *log, holvanta::timefmt::to_rfc3339_local(now - std::chrono::seconds(85)),
                                 115.0 / 60.0) &&
         holvanta::save_supabase_credentials(**db, *clock, backend.url(), backend.anon_key()) &&
         holvanta::save_device_registration(**db, *clock, device, token, child, "family-1");
}

std::string file_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  const char* home = std::getenv("HOME");
  const fs::path real_home = home ? home : "/root";
  const auto since = fs::file_time_type::clock::now();
  Checks check;
  {
    WindowTest t(argc, argv);
    if (t.failed()) return t.failed();
    const fs::path data = t.temp->program_data();
    const fs::path log_file = t.temp->program_logs() / "holvanta.log";
    SessionMocks session;
    check(session.ok(), "the mock logind and session manager run");

    // A child could restart the agent with WebKit's inspector variables set; without HOME (and so
    // without the folders that only HOME would give) it still starts from the user database.
    const int inspector = free_port(), inspector_http = free_port();
    holvanta::testing::ScopedEnv restart_env{
        {"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(inspector)},
        {"WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:" + std::to_string(inspector_http)},
        {"HOME", std::nullopt},
        {"XDG_CONFIG_HOME", std::nullopt}};
    pid_t agent = start_program(t.program);
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline),
          "the program starts without HOME and its page's frontend_ready shows window main");
    check(t.display->wait_until([&] { return t.display->exists_with_role_prefix("warning-overlay-"); }, kStepDeadline),
          "the page got the reply and the policy header, and its next command opened a toast");
    check(fs::exists(data / "holvanta.db"), "the store was created in the data folder");
    check(!listening(inspector) && !listening(inspector_http), "no inspector socket is open although asked for");
    restart_env.restore();

    // What any program of the user may do to the agent and its window, the agent outlives.
    kill(agent, SIGUSR1);
    check(eventually([&] { return !lines_with(log_file, "[Shell] SIGUSR1 from process").empty(); }) &&
              waitpid(agent, nullptr, WNOHANG) == 0,
          "SIGUSR1 from another process is logged and ignored: the web engine does not crash on it");
    check(destroy_window("main") &&
              t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStepDeadline),
          "window main, destroyed by another client, is made again and shown");

    check(send_close_request("main"), "the close button of window main is pressed");
    check(t.display->wait_until([&] { return t.display->mapped("main") == false; }, kStepDeadline),
          "closing main is refused: the window stays and close-requested reaches the page, which hides it "
          "(the page lived on in the window made again)");

    pid_t second = start_program(t.program);
    check(wait_exit(second, kStepDeadline) == 0, "a second launch hands over and exits with status 0");
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStepDeadline),
          "the running program shows window main for the second launch");

    // The page's web process (the first one, running long since: WebKit itself does not survive
    // one killed while it starts) killed, the page comes back.
    const auto toasts = t.display->roles_with_prefix("warning-overlay-");
    const auto page = first_child_named(agent, "WebKitWebProces");
    if (page) kill(*page, SIGKILL);
    check(page && t.display->wait_until(
                      [&] {
                        for (const auto& role : t.display->roles_with_prefix("warning-overlay-"))
                          if (std::find(toasts.begin(), toasts.end(), role) == toasts.end()) return true;
                        return false;
                      },
                      kStepDeadline),
          "its web process killed, the page is loaded again: it reports ready and opens a new toast");
    check(!lines_with(log_file, "[Shell] the web process of window `main` ended: loading its page again").empty(),
          "a line says that the page is loaded again");

    // The page allows quitting at the next close-requested; the close after that ends the agent.
    std::optional<int> closed;
    eventually([&] {
      send_close_request("main");
      closed = exited_within(agent, 1s);
      return closed.has_value();
    });
    if (!closed) wait_exit(agent, 0s);
    check(closed == 0, "closing main once quitting is allowed ends the agent with status 0");
    check(clean_exit_mark(data) == 1, "that exit is marked clean");

    // A terminal's kill is no end of the session.
    agent = start_program(t.program);
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline),
          "the program starts again");
    kill(agent, SIGTERM);
    check(wait_exit(agent, kStepDeadline) == 128 + SIGTERM,
          "SIGTERM outside a session end stops the agent as a failure");
    check(clean_exit_mark(data) == 0, "and leaves no clean-exit mark");

    agent = start_program(t.program);
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline),
          "the program starts again");
    check(eventually([&] {
            return file_text(log_file).find("[SessionGuard] Previous run was closed unexpectedly") != std::string::npos;
          }),
          "the next start reports the unexpected close");
    // The system prepares to shut down, and the signal that follows is its.
    check(session
              .logind("/org/freedesktop/login1",
                      "org.freedesktop.DBus.Properties.Set 'org.freedesktop.login1.Manager' 'PreparingForShutdown' "
                      "'<true>'")
              .ok,
          "logind prepares to shut down");
    kill(agent, SIGTERM);
    check(wait_exit(agent, kStepDeadline) == 0, "SIGTERM while the system shuts down ends the agent with status 0");
    check(clean_exit_mark(data) == 1, "and marks the exit clean");
    session.logind(
        "/org/freedesktop/login1",
        "org.freedesktop.DBus.Properties.Set 'org.freedesktop.login1.Manager' 'PreparingForShutdown' '<false>'");

    // logind closes the login session: the agent ends by itself.
    session.forget_calls();
    agent = start_program(t.program);
    check(eventually([&] { return session.logind_called("/org/freedesktop/login1", "GetSession"); }),
          "the program looks up its login session");
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline),
          "the program starts again");
    session.logind(
        SessionMocks::kSessionPath,
        "org.freedesktop.DBus.Mock.UpdateProperties 'org.freedesktop.login1.Session' \"{'State': <'closing'>}\"");
    check(wait_exit(agent, kStepDeadline) == 0, "the login session closing ends the agent with status 0");
    check(clean_exit_mark(data) == 1, "and marks the exit clean");
    session.logind(
        SessionMocks::kSessionPath,
        "org.freedesktop.DBus.Mock.UpdateProperties 'org.freedesktop.login1.Session' \"{'State': <'active'>}\"");

    // The desktop's session manager ends the session: the agent answers and ends.
    session.forget_calls();
    agent = start_program(t.program);
    check(eventually([&] { return session.manager_called("/org/gnome/SessionManager", "RegisterClient"); }),
          "the program registers with the session manager");
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline),
          "the program starts again");
    session.manager(SessionMocks::kClientPath,
                    "org.freedesktop.DBus.Mock.EmitSignal 'org.gnome.SessionManager.ClientPrivate' 'EndSession' 'u' "
                    "'[<uint32 0>]'");
    check(wait_exit(agent, kStepDeadline) == 0,
          "the session manager's end of the session ends the agent with status 0");
    check(session.manager_called(SessionMocks::kClientPath, "EndSessionResponse"),
          "the agent answered the session manager");
    check(clean_exit_mark(data) == 1, "and marks the exit clean");

    // Paired, with a child counting the last seconds of the day: the window is destroyed by
    // another client before the day ends, then the agent's connection to the display is closed.
    holvanta::testing::FakeBackend backend;
    const std::string token = "program-test-device-token";
    check(pair_with_a_child_nearly_done(data, backend, token),
          "the store holds a paired device and a child with five seconds left today");
    agent = start_program(t.program);
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline),
          "the program starts again");
    check(destroy_window("main") &&
              t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStepDeadline),
          "window main, destroyed by another client, is made again and shown");
    std::optional<bool> up_when_told;
    check(eventually([&] {
            for (const auto& n : backend.notifications())
              if (n.type == "screen_locked") up_when_told = t.display->mapped("main");
            return up_when_told.has_value();
          }),
          "the day ends and the parent is told that the screen is locked");
    check(up_when_told == true, "only once the expiry view is on the screen");
    check(kill_client_of("main"), "the display closes the program's connection (xkill)");
    check(wait_exit(agent, kStepDeadline) == 1, "the program ends with status 1");
    check(lines_with(log_file, "[Shell] the connection to the display was lost").size() == 1, "a line says why");
    check(clean_exit_mark(data) == 1, "the shutdown routine marks the exit clean");
    const auto device = backend.device_by_token(token);
    check(device && !device->online, "and its exit flush marks the device offline");
    const auto told = backend.notifications();
    check(std::any_of(told.begin(), told.end(), [](const auto& n) { return n.type == "child_app_stopped"; }),
          "and tells the parent that the agent stopped");
  }
  auto outside = written_outside(real_home, since);
  for (const auto& p : outside) std::cout << "written outside the temporary home: " << p << std::endl;
  check(outside.empty(), "nothing was written outside the temporary home");
  return check.finish();
}
