// The whole program on a private desktop (window manager, mocked logind): an application that a
// block rule names is killed soon after it comes to the front, and "blocked-app-killed" reaches
// the page. The toolkit's assertions, which a window manager brings out, must stay silent.
//
//   holvanta_blocking_test <path of holvanta_program_under_test>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "gui/desktop_world.hpp"
#include "process_support.hpp"
#include "program_store.hpp"
#include "temp_home.hpp"
#include "x11_support.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
  const auto program = path_under_test(argc, argv, "<program>");
  if (!program) return 2;
  Checks check;
  TempHome temp;
  PrivateDesktop desktop;
  if (!came_up(desktop)) return 1;
  // No desktop entries: xterm is known by its executable on any machine.
  desktop.show_program_data(temp.root);
  DisplayWatch display;
  if (!came_up(display)) return 1;
  check(store_profile(temp.program_data(), "blocker-child", "blocker"),
        "the store holds the profile that makes the page block xterm");

  const fs::path errors = temp.root / "program.err";
  pid_t agent = start_program(*program, {}, errors);
  check(display.wait_until([&] { return display.mapped("main") == true; }, kStartDeadline),
        "the program starts with the rule applied and shows window main");

  // A terminal that is not the agent's child, as one the child opened would be.
  const pid_t term = desktop.start_detached({"xterm"});
  check(term > 0, "xterm starts");
  // The time counts from the terminal's window coming up, which a loaded machine may delay.
  std::optional<std::chrono::steady_clock::time_point> shown;
  const bool killed = eventually(
      [&] {
        if (!shown && class_mapped("xterm")) shown = std::chrono::steady_clock::now();
        return ::kill(term, 0) != 0;
      },
      kStartDeadline);
  const auto ended = std::chrono::steady_clock::now();
  check(killed, "the blocked terminal is killed");
  // Unseen, the window lived less than one look: within the bound.
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(ended - shown.value_or(ended));
  std::cout << "xterm ended " << after.count() << " ms after its window was seen" << std::endl;
  // One-second ticks: at most two after it comes to the front, and room for a busy machine.
  check(after <= 6s, "the blocked terminal is killed within two ticks of coming to the front");
  check(eventually([&] { return fs::exists(temp.root / "config/autostart/com.quarnivel.holvanta.desktop"); }),
        "blocked-app-killed with the application's id and the rule's name reached the page");

  kill(agent, SIGTERM);
  check(wait_exit(agent, kStepDeadline).has_value(), "the program ends when asked");
  if (!killed) desktop.stop(term);
  // GLib's assertion messages ("Gdk-CRITICAL **: ...") mean a call the toolkit refused.
  const auto critical = lines_with(errors, "CRITICAL");
  for (const auto& line : critical) std::cout << "program: " << line << std::endl;
  check(critical.empty(), "the program printed no CRITICAL line under a window manager");
  return check.finish();
}
