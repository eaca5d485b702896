// The whole program under a real display, driven from outside as a user and the system would:
// started in a temporary HOME, its page (a stand-in for the web interface, linked in place of the
// embedded one) calls real commands, the close button and a second launch are used, and the program
// is ended in each way a desktop can end it: closed once quitting is allowed, killed from a
// terminal, and ended by the session (logind and the session manager, mocked on private buses).
//
//   holvanta_program_test <path of holvanta_program_under_test>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "process_support.hpp"
#include "session_mocks.hpp"
#include "store/database.hpp"
#include "temp_home.hpp"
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

    check(send_close_request("main"), "the close button of window main is pressed");
    check(t.display->wait_until([&] { return t.display->mapped("main") == false; }, kStepDeadline),
          "closing main is refused: the window stays and close-requested reaches the page, which hides it");

    pid_t second = start_program(t.program);
    check(wait_exit(second, kStepDeadline) == 0, "a second launch hands over and exits with status 0");
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStepDeadline),
          "the running program shows window main for the second launch");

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
  }
  auto outside = written_outside(real_home, since);
  for (const auto& p : outside) std::cout << "written outside the temporary home: " << p << std::endl;
  check(outside.empty(), "nothing was written outside the temporary home");
  return check.finish();
}
