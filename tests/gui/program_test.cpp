// The whole program under a real display, driven from outside as a user and the system would:
// started in a temporary HOME, its page (a stand-in for the web interface, linked in place of the
// embedded one) calls real commands, the close button and a second launch are used, and the
// session ends it with SIGTERM.
//
//   holvanta_program_test <path of holvanta_program_under_test>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "temp_home.hpp"
#include "process_support.hpp"
#include "x11_support.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: holvanta_program_test <program>\n";
    return 2;
  }
  const std::string program = argv[1];
  const char* home = std::getenv("HOME");
  const fs::path real_home = home ? home : "/root";
  const auto since = fs::file_time_type::clock::now();
  Checks check;
  {
    TempHome temp;
    DisplayWatch display;
    if (!display.ok()) {
      std::cout << "FAIL no display" << std::endl;
      return 1;
    }
    pid_t agent = start_program(program);

    check(display.wait_until([&] { return display.mapped("main") == true; }, 60s),
          "the program starts and its page's frontend_ready shows window main");
    check(display.wait_until([&] { return display.exists_with_role_prefix("warning-overlay-"); }, 30s),
          "the page got the reply and the policy header, and its next command opened a toast");
    check(fs::exists(temp.root / "data/com.quarnivel.holvanta/holvanta.db"), "the store was created in the data folder");

    check(send_close_request("main"), "the close button of window main is pressed");
    check(display.wait_until([&] { return display.mapped("main") == false; }, 30s),
          "closing main is refused: the window stays and close-requested reaches the page, which hides it");

    pid_t second = start_program(program);
    auto second_status = wait_exit(second, 30s);
    check(second_status == 0, "a second launch hands over and exits with status 0");
    check(display.wait_until([&] { return display.mapped("main") == true; }, 30s),
          "the running program shows window main for the second launch");

    kill(agent, SIGTERM);
    auto agent_status = wait_exit(agent, 30s);
    check(agent_status == 0, "the session's SIGTERM ends the program with status 0");
  }
  auto outside = written_outside(real_home, since);
  for (const auto& p : outside) std::cout << "written outside the temporary home: " << p << std::endl;
  check(outside.empty(), "nothing was written outside the temporary home");
  return check.finish();
}
