#include <gtest/gtest.h>

#include "platform/linux/proc_parse.hpp"

namespace holvanta::procfs {
namespace {

using namespace std::string_literals;

TEST(ProcStat, CommWithSpacesAndParenthesesKeepsTheFieldsAfterIt) {
  // Field 22 (start time) is the 20th field after the closing parenthesis.
  const std::string tail = " S 77 100 100 0 -1 4194560 500 0 0 0 1 2 0 0 20 0 3 0 987654 1000 10 18446744073709551615";
  auto f = parse_stat("4242 (my (weird) prog)" + tail);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->comm, "my (weird) prog");
  EXPECT_EQ(f->state, 'S');
  EXPECT_EQ(f->ppid, 77);
  EXPECT_EQ(f->start_time, 987654u);

  EXPECT_FALSE(parse_stat(""));
  EXPECT_FALSE(parse_stat("12 (x) S 1 2 3"));   // cut short
  EXPECT_FALSE(parse_stat("12 x S 1" + tail));  // no parentheses
}

TEST(ProcStatus, RealUidIsTheFirstColumn) {
  EXPECT_EQ(parse_status_uid("Name:\tbash\nUid:\t1000\t0\t0\t0\nGid:\t100\n"), 1000);
  EXPECT_EQ(parse_status_uid("Name:\tx\n"), std::nullopt);
  EXPECT_EQ(parse_status_uid("Uid:\tabc\n"), std::nullopt);
}

TEST(ProcEnviron, ValueByExactName) {
  const std::string env =
      "A=1\0GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.x.Y.desktop\0"
      "GIO_LAUNCHED_DESKTOP_FILE_PID=55\0EMPTY=\0"s;
  EXPECT_EQ(environ_value(env, "GIO_LAUNCHED_DESKTOP_FILE"), "/usr/share/applications/org.x.Y.desktop");
  EXPECT_EQ(environ_value(env, "GIO_LAUNCHED_DESKTOP_FILE_PID"), "55");
  EXPECT_EQ(environ_value(env, "EMPTY"), "");
  EXPECT_EQ(environ_value(env, "GIO"), std::nullopt);  // a prefix is not a name
  EXPECT_EQ(split_nul("a\0b c\0"s), (std::vector<std::string>{"a", "b c"}));
}

TEST(ProcCgroup, ApplicationsNamedByTheirUnits) {
  using K = CgroupApp::Kind;
  struct Case {
    std::string text;
    K kind;
    std::string id;
  } cases[] = {
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-4321.scope\n", K::Unit,
       "org.gnome.Terminal"},
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-firefox\\x2desr-77.scope\n", K::Unit,
       "firefox-esr"},
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Nautilus@a1b2.service\n", K::Unit,
       "org.gnome.Nautilus"},
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.videolan.VLC-12345.scope\n",
       K::Flatpak, "org.videolan.VLC"},
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/snap.firefox.firefox-1a2b.scope\n", K::Snap,
       "firefox_firefox"},
      {"12:pids:/user.slice\n0::/user.slice/user-1000.slice/session-2.scope\n", K::None, ""},
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/vte-spawn-0a1b.scope\n", K::None, ""},
      {"", K::None, ""},
  };
  for (const auto& c : cases) {
    auto got = parse_cgroup_app(c.text);
    EXPECT_EQ(got.kind, c.kind) << c.text;
    EXPECT_EQ(got.id, c.id) << c.text;
  }
}

TEST(ProgramName, ExecutableOrTheScriptAnInterpreterRuns) {
  struct Case {
    std::string exe;
    std::vector<std::string> argv;
    std::string comm;
    std::string name;
    std::string path;
  } cases[] = {
      {"/usr/bin/xeyes", {"xeyes"}, "xeyes", "xeyes", "/usr/bin/xeyes"},
      {"/usr/bin/python3.11", {"/usr/bin/python3", "/usr/bin/meld", "a"}, "meld", "meld", "/usr/bin/meld"},
      {"/usr/bin/python3.11", {"python3", "-u", "tool.py"}, "python3", "tool.py", "tool.py"},
      {"/usr/bin/python3.11", {"python3", "-m", "dbusmock", "--system"}, "python3", "dbusmock", "dbusmock"},
      {"/usr/bin/python3.11", {"python3", "-c", "print(1)"}, "python3", "python3.11", "/usr/bin/python3.11"},
      {"/usr/bin/env", {"/usr/bin/env", "A=1", "python3", "/opt/x/run.py"}, "env", "run.py", "/opt/x/run.py"},
      {"/usr/bin/bash", {"bash"}, "bash", "bash", "/usr/bin/bash"},  // an interactive shell is itself
      {"/usr/lib/app/app (deleted)", {"app"}, "app", "app", "/usr/lib/app/app"},
      // argv[0] is the starter's choice: naming an interpreter there makes no script the program.
      {"/usr/bin/xterm", {"python3", "calculator.py"}, "python3", "xterm", "/usr/bin/xterm"},
      {"", {}, "kworker/0:1", "kworker/0:1", ""},  // unreadable: the kernel's name
  };
  for (const auto& c : cases) {
    auto got = program_name(c.exe, c.argv, c.comm);
    EXPECT_EQ(got.name, c.name) << c.exe;
    EXPECT_EQ(got.path, c.path) << c.exe;
  }
  EXPECT_FALSE(is_interpreter("pythonista"));
  EXPECT_TRUE(is_interpreter("python3.11"));
}

}  // namespace
}  // namespace holvanta::procfs
