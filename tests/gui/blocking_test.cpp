// The whole program on a private desktop (window manager, mocked logind): an application that a
// block rule names is killed soon after it comes to the front, also when it is started through a
// link named like a program of the session or with the launcher's variables naming another
// application's entry, and "blocked-app-killed" reaches the page. The toolkit's assertions, which
// a window manager brings out, must stay silent.
//
//   holvanta_blocking_test <path of holvanta_program_under_test>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "gui/desktop_world.hpp"
#include "process_support.hpp"
#include "program_store.hpp"
#include "temp_home.hpp"
#include "window_test.hpp"
#include "x11_support.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
  // No desktop entries of the machine's on the private desktop: xterm is known by its executable
  // on any machine.
  WindowTest t(argc, argv, {.desktop = true});
  if (t.failed()) return t.failed();
  Checks check;
  check(store_profile(t.temp->program_data(), "blocker-child", "blocker"),
        "the store holds the profile that makes the page block xterm");

  const fs::path errors = t.temp->root / "program.err";
  pid_t agent = start_program(t.program, {}, errors);
  check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline),
        "the program starts with the rule applied and shows window main");

  // A terminal that is not the agent's child, as one the child opened would be; then the same
  // program in disguise: started through a link named like the display server, and with the
  // launcher's variables naming another application's entry.
  const fs::path disguise = t.temp->root / "disguise";
  fs::create_directories(disguise);
  fs::create_symlink("/usr/bin/xterm", disguise / "Xorg");
  const fs::path entries = t.temp->root / "data/applications";
  fs::create_directories(entries);
  std::ofstream(entries / "calculator.desktop")
      << "[Desktop Entry]\nType=Application\nName=Calculator\nExec=/usr/bin/xclock\nStartupWMClass=XTerm\n";
  const std::string launched = "GIO_LAUNCHED_DESKTOP_FILE=" + (entries / "calculator.desktop").string() +
                               " GIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec xterm";
  struct Start {
    const char* what;
    std::vector<std::string> argv;
    const char* instance;  // the window's WM_CLASS name: xterm takes its argv[0]
  } starts[] = {
      {"xterm", {"xterm"}, "xterm"},
      {"xterm through a link named Xorg", {(disguise / "Xorg").string()}, "Xorg"},
      {"xterm with the launcher's variables naming the calculator", {"sh", "-c", launched}, "xterm"},
  };
  // A blocked application is attacked at most every five seconds: each start after a kill is
  // timed from when the next attack may come, if that is later than its window.
  std::optional<std::chrono::steady_clock::time_point> last_kill;
  for (const auto& start : starts) {
    const pid_t term = t.desktop->start_detached(start.argv);
    check(term > 0, std::string(start.what) + " starts");
    // The time counts from the terminal's window coming up, which a loaded machine may delay.
    std::optional<std::chrono::steady_clock::time_point> shown;
    const bool killed = eventually(
        [&] {
          if (!shown && class_mapped(start.instance)) shown = std::chrono::steady_clock::now();
          return ::kill(term, 0) != 0;
        },
        kStartDeadline);
    const auto ended = std::chrono::steady_clock::now();
    check(killed, std::string("the blocked program is killed: ") + start.what);
    // Unseen, the window lived less than one look: within the bound.
    auto from = shown.value_or(ended);
    if (last_kill) from = std::max(from, *last_kill + 5s);
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(ended - from);
    last_kill = ended;
    std::cout << start.what << " ended " << after.count() << " ms after its window was seen or could be attacked"
              << std::endl;
    // One-second ticks: two after it comes to the front, and room for a busy machine.
    check(after <= 5s, std::string("within five seconds of coming to the front: ") + start.what);
    if (!killed) t.desktop->stop(term);
  }
  check(eventually([&] { return fs::exists(t.temp->root / "config/autostart/com.quarnivel.holvanta.desktop"); }),
        "blocked-app-killed with the application's id and the rule's name reached the page");
  check(fs::exists(t.temp->program_logs() / "holvanta.log") &&
            lines_with(t.temp->program_logs() / "holvanta.log", "desktop session").empty(),
        "no kill was refused as the desktop session's");

  kill(agent, SIGTERM);
  check(wait_exit(agent, kStepDeadline).has_value(), "the program ends when asked");
  // GLib's assertion messages ("Gdk-CRITICAL **: ...") mean a call the toolkit refused.
  const auto critical = lines_with(errors, "CRITICAL");
  for (const auto& line : critical) std::cout << "program: " << line << std::endl;
  check(critical.empty(), "the program printed no CRITICAL line under a window manager");
  return check.finish();
}
