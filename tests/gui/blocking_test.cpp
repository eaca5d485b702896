// The whole program on a private desktop (window manager, mocked logind): an application that a
// block rule names is killed soon after it comes to the front, also when it is started through a
// link named like a program of the session or with the launcher's variables naming another
// application's entry, run as a hard link or a renamed copy of its file, when it points the root's
// window-manager check at its own window or holds a desktop shell's name on the session bus, when
// a forked copy of it keeps its window, and when its window never takes the focus; "blocked-app-killed" reaches the
// page. The toolkit's assertions, which a window manager brings out, must stay silent.
//
//   holvanta_blocking_test <path of holvanta_program_under_test> <path of holvanta_fork_on_connect>
//   holvanta_blocking_test --own-bus-name <name> <program> [args...]   (takes the name, then runs
//       the program, which keeps the connection and so the name)
#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "gui/desktop_world.hpp"
#include "process_support.hpp"
#include "program_store.hpp"
#include "support/scoped_env.hpp"
#include "temp_home.hpp"
#include "window_test.hpp"
#include "x11_support.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;

namespace {

// What a program started by the child can do: take a well-known name on the session bus while it
// is free, then become the blocked program, handing it the connection that holds the name.
int own_bus_name_then_run(const char* name, char** program) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return 126;
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  guint32 reply = 0;
  if (r) {
    g_variant_get(r, "(u)", &reply);
    g_variant_unref(r);
  }
  if (reply != 1) return 126;  // not the primary owner
  GSocket* socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(g_dbus_connection_get_stream(bus)));
  const int fd = g_socket_get_fd(socket);
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) & ~FD_CLOEXEC);
  ::execvp(program[0], program);
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--own-bus-name") return own_bus_name_then_run(argv[2], argv + 3);
  // No desktop entries of the machine's on the private desktop: xterm is known by its executable
  // on any machine.
  WindowTest t(argc, argv, {.desktop = true});
  if (t.failed()) return t.failed();
  // The blocked program's own file lies in a folder of the test's, first on the search path of the
  // agent and of the programs started here, so that it can be hard-linked on any machine.
  const fs::path bin = t.temp->root / "bin";
  fs::create_directories(bin);
  fs::copy_file("/usr/bin/xterm", bin / "xterm");
  holvanta::testing::ScopedEnv path{{"PATH", bin.string() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")}};
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string fork_on_connect = argc >= 3 ? argv[2] : "";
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
  fs::create_hard_link(bin / "xterm", disguise / "shell");
  fs::copy_file(bin / "xterm", disguise / "console");
  std::optional<unsigned long> real_check;  // the window manager's own check window, put back after
  struct Start {
    const char* what;
    std::vector<std::string> argv;
    const char* instance;  // the window's WM_CLASS name: xterm takes its argv[0]
    std::function<void()> once_shown;
  } starts[] = {
      {"xterm", {"xterm"}, "xterm", {}},
      {"xterm through a link named Xorg", {(disguise / "Xorg").string()}, "Xorg", {}},
      {"xterm with the launcher's variables naming the calculator", {"sh", "-c", launched}, "xterm", {}},
      {"a hard link of xterm named shell", {(disguise / "shell").string()}, "shell", {}},
      {"xterm holding the desktop shell's name on the session bus",
       {self, "--own-bus-name", "org.kde.plasmashell", "xterm"},
       "xterm",
       {}},
      // A renamed copy, which also forks once it has opened its display and keeps its window in
      // the forked copy.
      {"a copy of xterm named console whose window a forked copy of it keeps",
       {"env", "LD_PRELOAD=" + fork_on_connect, (disguise / "console").string(), "-name", "forked"},
       "forked",
       {}},
      {"xterm with the root's window-manager check pointed at its window",
       {"xterm", "-name", "claimant"},
       "claimant",
       [&] { real_check = point_wm_check_at("claimant"); }},
  };
  // xeyes never takes the focus: it is never in front, and is found among the session's windows.
  // Its rule is its own, so it is watched while the terminals come and go.
  const pid_t eyes = t.desktop->start_detached({"xeyes"});
  std::optional<std::chrono::steady_clock::time_point> eyes_shown, eyes_ended;
  const auto watch_eyes = [&] {
    if (!eyes_shown && class_mapped("xeyes")) eyes_shown = std::chrono::steady_clock::now();
    if (!eyes_ended && ::kill(eyes, 0) != 0) eyes_ended = std::chrono::steady_clock::now();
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
          watch_eyes();
          if (!shown && class_mapped(start.instance)) {
            shown = std::chrono::steady_clock::now();
            if (start.once_shown) start.once_shown();
          }
          return ::kill(term, 0) != 0;
        },
        kStartDeadline);
    const auto ended = std::chrono::steady_clock::now();
    check(killed, std::string("the blocked program is killed: ") + start.what);
    check(eventually([&] { return !class_mapped(start.instance); }, std::chrono::seconds(10)),
          std::string("and its window is gone: ") + start.what);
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
  check(real_check && set_wm_check(*real_check), "the root's check window named the xterm, then openbox again");

  const bool eyes_killed = eventually([&] {
    watch_eyes();
    return eyes_ended.has_value();
  });
  check(eyes_killed, "a blocked program whose window never takes the focus is killed");
  if (eyes_shown && eyes_ended) {
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(*eyes_ended - *eyes_shown);
    std::cout << "xeyes ended " << after.count() << " ms after its window was seen" << std::endl;
    // The session's windows are looked at every five seconds, with a tick's room on a busy machine.
    check(after <= 7s, "within seven seconds of its window coming up");
  }
  if (!eyes_killed) t.desktop->stop(eyes);
  check(eventually([&] { return fs::exists(t.temp->root / "config/autostart/com.quarnivel.holvanta.desktop"); }),
        "blocked-app-killed with the application's id and the rule's name reached the page");
  check(fs::exists(t.temp->program_logs() / "holvanta.log") &&
            lines_with(t.temp->program_logs() / "holvanta.log", "desktop session").empty(),
        "no kill was refused as the desktop session's, whatever the blocked program claimed");

  kill(agent, SIGTERM);
  check(wait_exit(agent, kStepDeadline).has_value(), "the program ends when asked");
  // GLib's assertion messages ("Gdk-CRITICAL **: ...") mean a call the toolkit refused.
  const auto critical = lines_with(errors, "CRITICAL");
  for (const auto& line : critical) std::cout << "program: " << line << std::endl;
  check(critical.empty(), "the program printed no CRITICAL line under a window manager");
  return check.finish();
}
