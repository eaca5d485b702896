// The real program with its real embedded web interface under a real display.
//
// The store is prepared in hidden mode (onboarding done, a parent PIN set). Then only the
// interface's own "frontend_ready" keeps window "main" hidden past the ten-second fallback show:
// a page that never loaded, or never reported, would be shown by the fallback. A second launch
// then shows the window, and a screenshot shows the interface drawn, not a blank window.
//
//   holvanta_interface_test <path of holvanta>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "process_support.hpp"
#include "store/database_lock.hpp"
#include "store/settings.hpp"
#include "temp_home.hpp"
#include "util/ids.hpp"
#include "window_test.hpp"
#include "x11_support.hpp"

namespace {

using namespace holvanta;
using namespace holvanta::guitest;
using namespace std::chrono_literals;

bool prepare_hidden_mode(const fs::path& data_dir) {
  auto db = open_database(data_dir);
  if (!db) return false;
  auto hold = (*db)->lock();
  auto settings = load_settings(**db);
  if (!settings) return false;
  settings->hidden_mode = true;
  settings->onboarding_completed = true;
  auto hash = bcrypt_hash("482913", 4);
  return hash && save_settings(**db, *settings) && save_pin_hash(**db, *hash);
}

}  // namespace

int main(int argc, char** argv) {
  Checks check;
  {
    WindowTest t(argc, argv);
    if (t.failed()) return t.failed();
    check(prepare_hidden_mode(t.temp->program_data()), "the store is prepared in hidden mode");
    auto blank = sample_screen();

    const auto started = std::chrono::steady_clock::now();
    pid_t agent = start_program(t.program);
    // Past the fallback show, only a reported frontend_ready keeps main hidden. A page that reports
    // late on a loaded machine is shown by the fallback first and hidden by its report then.
    bool ever_shown = false;
    const bool hidden = eventually(
        [&] {
          const bool shown = t.display->mapped("main") == true;
          ever_shown = ever_shown || shown;
          return !shown && std::chrono::steady_clock::now() >= started + 13s;
        },
        kStartDeadline);
    if (ever_shown) std::cout << "main was shown before the page reported" << std::endl;
    check(waitpid(agent, nullptr, WNOHANG) == 0, "the program is still running");
    check(hidden,
          "the interface loaded and reported frontend_ready, so hidden mode kept main hidden past the fallback show");

    pid_t second = start_program(t.program);
    check(wait_exit(second, kStepDeadline) == 0, "a second launch hands over and exits");
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStepDeadline),
          "the second launch shows main");
    // The window is mapped before the page is painted into it: look until it is drawn.
    auto drawn = [&] {
      auto shown = sample_screen();
      return blank && shown && shown->distinct > blank->distinct + 8 && shown->top_share < 0.97;
    };
    check(t.display->wait_until(drawn, kStepDeadline), "the window shows the drawn interface, not a blank screen");

    kill(agent, SIGTERM);
    check(wait_exit(agent, kStepDeadline) == 128 + SIGTERM, "SIGTERM from outside the session ends the program");
  }
  return check.finish();
}
