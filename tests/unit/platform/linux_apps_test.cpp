// Desktop entries, the application id scheme, the kill safety rule and the installed-application
// scan, against small fixture trees.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <fstream>

#include "platform/linux/desktop_entry.hpp"
#include "platform/linux/installed_apps.hpp"
#include "platform/linux/process_table.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace holvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string entry(const std::string& name, const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/usr/bin/true %U\n" + extra;
}

// A user folder and a system folder of desktop entries, the user's taking precedence.
class DesktopFixture : public ::testing::Test {
 protected:
  testing::TempDir dir{"holvanta-desktop"};
  fs::path user = dir.path() / "home-data/applications";
  fs::path system = dir.path() / "system-data/applications";
  testing::ScopedEnv env{{"XDG_DATA_HOME", (dir.path() / "home-data").string()},
                         {"XDG_DATA_DIRS", (dir.path() / "system-data").string()},
                         {"LC_ALL", "de_DE.UTF-8"},
                         {"PATH", "/usr/bin:/bin"}};
  DesktopIndex index;
};

TEST(DesktopEntryParse, FieldsOfTheMainGroupOnly) {
  auto e = parse_desktop_entry(
      "# comment\n[Desktop Entry]\nName=Files\nName[de]=Dateien\nName[de_DE]=Dateien (DE)\nExec=nautilus --new-window "
      "%U\n"
      "Icon=org.gnome.Nautilus\nStartupWMClass=Nautilus\nNoDisplay=true\nType=Application\n"
      "[Desktop Action new]\nName=Other\nExec=other\n",
      {"de_DE", "de"});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "Dateien (DE)");  // the most specific locale, whatever the order in the file
  EXPECT_EQ(e->exec, "nautilus --new-window %U");
  EXPECT_EQ(e->icon, "org.gnome.Nautilus");
  EXPECT_EQ(e->startup_wm_class, "Nautilus");
  EXPECT_TRUE(e->no_display);
  EXPECT_FALSE(e->hidden);

  EXPECT_EQ(parse_desktop_entry("[Desktop Entry]\nName=A\\sB\n")->name, "A B");
  EXPECT_EQ(parse_desktop_entry("[Desktop Entry]\nName=Plain\nName[fr]=Autre\n", {"de"})->name, "Plain");
  EXPECT_FALSE(parse_desktop_entry("[Other Group]\nName=x\n"));
}

TEST(DesktopEntryParse, ProgramOfAnExecLine) {
  struct Case {
    std::string exec, program;
  } cases[] = {
      {"xeyes", "xeyes"},
      {"\"/opt/My App/run\" --flag %F", "/opt/My App/run"},
      {"env GDK_BACKEND=x11 /usr/bin/foo %u", "/usr/bin/foo"},
      {"/usr/bin/python3 /usr/share/meld/meld %F", "/usr/share/meld/meld"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(exec_program(c.exec), c.program) << c.exec;
}

TEST_F(DesktopFixture, UserEntriesWinAndHiddenOnesDisappear) {
  write(system / "org.example.Editor.desktop", entry("System Editor", "StartupWMClass=ExampleEdit\n"));
  write(user / "org.example.Editor.desktop", entry("My Editor"));
  write(system / "gone.desktop", entry("Gone"));
  write(user / "gone.desktop", "[Desktop Entry]\nHidden=true\n");
  write(system / "kde/konsole.desktop", entry("Konsole"));

  EXPECT_EQ(index.find("org.example.Editor").value().name, "My Editor");
  EXPECT_FALSE(index.find("gone"));
  EXPECT_EQ(index.find("kde-konsole").value().name, "Konsole");                // sub-folders join the id with '-'
  EXPECT_EQ(index.find_by_window_class("konsole").value().id, "kde-konsole");  // the id's last part

  write(user / "late.desktop", entry("Late"));  // the index follows changes of its folders
  EXPECT_EQ(index.find("late").value().name, "Late");
}

ProcessFacts process(int32_t pid, const std::string& exe, std::vector<std::string> argv, const std::string& cgroup = "",
                     const std::string& environ = "") {
  ProcessFacts f;
  f.pid = pid;
  f.ppid = 1;
  f.uid = 1000;
  f.start_time = 100;
  f.exe = exe;
  f.argv = std::move(argv);
  f.comm = exe.empty() ? "?" : exe.substr(exe.rfind('/') + 1);
  f.cgroup = cgroup;
  f.environ = environ;
  return f;
}

// Programs of their own on disk, so that entries can be matched to what runs.
class AppIdFixture : public DesktopFixture {
 protected:
  fs::path root = fs::canonical(dir.path());
  std::string program(const std::string& rel, const std::string& text =
                                                  "\x7f"
                                                  "ELF") {
    const fs::path p = root / rel;
    write(p, text);
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
  std::string launched_by(const std::string& entry_file, int32_t pid) {
    return "GIO_LAUNCHED_DESKTOP_FILE="s + entry_file + "\0GIO_LAUNCHED_DESKTOP_FILE_PID=" + std::to_string(pid) +
           "\0"s;
  }
};

TEST_F(AppIdFixture, AnIdFollowsWhatReallyRunsAndTheUsersChoicesOnlyChooseAmongItsEntries) {
  const std::string terminal = program("bin/terminal-server");
  const std::string vlc = program("bin/vlc");
  const std::string editor = program("opt/edit/bin/edit");
  const std::string calc = program("bin/calc");
  const std::string eyes = program("bin/eyes");
  const std::string viewer = program("bin/viewer");
  const std::string browser_bin = program("lib/browser/browser-bin");
  const std::string wrapper = program("wrapper/browser", "#!/bin/sh\nLIBDIR=" + (root / "lib/browser").string() +
                                                             "\nexec $LIBDIR/browser-bin \"$@\"\n");
  const std::string script = program("games/tux-quiz", "#!/usr/bin/python3\n");
  auto app = [](const std::string& name, const std::string& exec, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + " %U\n" + extra;
  };
  write(system / "org.gnome.Terminal.desktop", app("Terminal", terminal));
  write(system / "org.videolan.VLC.desktop", app("VLC media player", vlc));
  write(system / "firefox_firefox.desktop", app("Firefox (snap)", "/snap/bin/firefox"));
  write(system / "org.example.Editor.desktop", app("Editor", editor, "StartupWMClass=ExampleEdit\n"));
  write(system / "org.example.Calculator.desktop", app("Calculator", calc, "StartupWMClass=Calculator\n"));
  write(system / "viewer.desktop", app("Viewer", viewer));
  write(user / "viewer-fun.desktop", app("Fun viewer", viewer));
  write(system / "browser.desktop", app("Browser", wrapper));
  write(system / "tux-quiz.desktop", app("Tux quiz", "/usr/bin/python3 " + script));
  const std::string calc_entry = (system / "org.example.Calculator.desktop").string();
  const std::string scope = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/";

  struct Case {
    const char* what;
    ProcessFacts process;
    std::string wm_class;
    std::string id, name;
    std::vector<std::string> aliases;
  } cases[] = {
      {"a program without an entry", process(10, eyes, {"eyes"}), "XEyes", "eyes", "XEyes", {}},
      {"the entry that starts it",
       process(11, terminal, {"x"}),
       "",
       "org.gnome.Terminal",
       "Terminal",
       {"terminal-server"}},
      {"a unit naming its entry",
       process(12, terminal, {"x"}, scope + "app-gnome-org.gnome.Terminal-99.scope\n"),
       "Gnome-terminal",
       "org.gnome.Terminal",
       "Terminal",
       {"terminal-server"}},
      {"a unit naming another program's entry",
       process(13, eyes, {"eyes"}, scope + "app-org.example.Calculator-9.scope\n"),
       "",
       "eyes",
       "",
       {}},
      {"the launcher naming another program's entry",
       process(14, eyes, {"eyes"}, "", launched_by(calc_entry, 14)),
       "",
       "eyes",
       "",
       {}},
      {"a window class naming another program's entry",
       process(15, eyes, {"eyes"}),
       "Calculator",
       "eyes",
       "Calculator",
       {}},
      {"a window class naming its entry",
       process(16, editor, {"edit"}),
       "exampleedit",
       "org.example.Editor",
       "Editor",
       {"edit"}},
      {"the launcher choosing between two entries of one program",
       process(17, viewer, {"viewer"}, "", launched_by((user / "viewer-fun.desktop").string(), 17)),
       "",
       "viewer-fun",
       "Fun viewer",
       {"viewer"}},
      {"two entries and no choice: the first in precedence",
       process(18, viewer, {"viewer"}),
       "",
       "viewer-fun",
       "Fun viewer",
       {"viewer"}},
      {"a child that inherited the launcher's variables",
       process(19, calc, {"calc"}, "", launched_by((user / "viewer-fun.desktop").string(), 17)),
       "",
       "org.example.Calculator",
       "Calculator",
       {"calc"}},
      {"a program a wrapper script starts",
       process(20, browser_bin, {"browser"}),
       "Browser",
       "browser",
       "Browser",
       {"browser-bin"}},
      {"a script", process(21, "/usr/bin/python3.11", {"python3", script}), "Tk", "tux-quiz", "Tux quiz", {}},
      {"argv[0] naming an interpreter", process(22, eyes, {"python3", script}), "", "eyes", "", {}},
      {"a Flatpak sandbox",
       [&] {
         auto f = process(23, "/app/bin/vlc", {"vlc"}, scope + "app-flatpak-org.videolan.VLC-5.scope\n");
         f.flatpak_sandbox = true;
         return f;
       }(),
       "vlc",
       "org.videolan.VLC",
       "VLC media player",
       {"vlc"}},
      {"a unit named like a Flatpak's, outside any sandbox",
       process(24, eyes, {"eyes"}, scope + "app-flatpak-org.videolan.VLC-5.scope\n"),
       "",
       "eyes",
       "",
       {}},
      {"a snap",
       process(25, "/snap/firefox/1/usr/lib/firefox/firefox", {"firefox"}, scope + "snap.firefox.firefox-ab.scope\n"),
       "firefox",
       "firefox_firefox",
       "Firefox (snap)",
       {"firefox"}},
      {"a unit named like a snap's for a program outside it",
       process(26, eyes, {"eyes"}, scope + "snap.firefox.firefox-ab.scope\n"),
       "",
       "eyes",
       "",
       {}},
  };
  for (const auto& c : cases) {
    auto got = identify_app(c.process, c.wm_class, index);
    EXPECT_EQ(got.bundle_id, c.id) << c.what;
    EXPECT_EQ(got.name, c.name) << c.what;
    EXPECT_EQ(got.aliases, c.aliases) << c.what;
    for (const auto& alias : c.aliases) EXPECT_TRUE(got.goes_by(alias)) << c.what << ": " << alias;
  }
}

TEST(KillRefusal, TheAgentItsFamilyOtherUsersAndTheSessionAreSparedByIdentity) {
  // 1 -> 50 (shell) -> 100 (agent) -> 200 (web helper) -> 300 (its child); 60 is unrelated; 70,
  // 80 and 90 serve the session (window manager, display server, session bus).
  KillContext ctx;
  ctx.own_pid = 100;
  ctx.own_uid = 1000;
  ctx.parent_of = {{50, 1}, {100, 50}, {200, 100}, {300, 200}, {60, 1}, {70, 1}, {80, 1}, {90, 1}, {95, 1}};
  ctx.session_pids = {70, 80, 90};
  auto p = [](int32_t pid, int32_t ppid, int32_t uid, std::string exe, std::string comm = "") {
    ProcessFacts f;
    f.pid = pid;
    f.ppid = ppid;
    f.uid = uid;
    f.exe = exe;
    f.argv = {comm.empty() ? exe : comm};
    f.comm = comm.empty() ? exe.substr(exe.rfind('/') + 1) : comm;
    return f;
  };
  struct Case {
    const char* what;
    ProcessFacts target;
    bool refused;
  } cases[] = {
      {"an unrelated application", p(60, 1, 1000, "/usr/bin/xeyes"), false},
      {"init", p(1, 0, 1000, "/sbin/init"), true},
      {"pid 0", p(0, 0, 1000, "/x"), true},
      {"the agent", p(100, 50, 1000, "/usr/bin/holvanta"), true},
      {"an ancestor", p(50, 1, 1000, "/usr/bin/bash"), true},
      {"a child", p(200, 100, 1000, "/usr/lib/WebKitWebProcess"), true},
      {"a grandchild", p(300, 200, 1000, "/usr/bin/bwrap"), true},
      {"another user's", p(60, 1, 0, "/usr/bin/xeyes"), true},
      {"an unknown owner", p(60, 1, -1, "/usr/bin/xeyes"), true},
      {"the window manager", p(70, 1, 1000, "/usr/bin/openbox"), true},
      {"the display server", p(80, 1, 1000, "/usr/lib/xorg/Xorg"), true},
      {"the session bus", p(90, 1, 1000, "/usr/bin/dbus-daemon"), true},
      // A name is no identity: a program started through a link named like a session program.
      {"a blocked program started as Xorg", p(95, 1, 1000, "/usr/bin/xterm", "Xorg"), false},
      {"a program named dbus-daemon", p(95, 1, 1000, "/home/kid/dbus-daemon"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(kill_refusal(c.target, ctx).has_value(), c.refused) << c.what;
}

std::string xml_plist(const std::string& dict_body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + dict_body + "</dict></plist>\n";
}
std::string key(const std::string& k, const std::string& v) { return "<key>" + k + "</key><string>" + v + "</string>"; }

std::string binary_plist(const std::string& id, const std::string& name) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(id.c_str()));
  plist_dict_set_item(dict, "CFBundleName", plist_new_string(name.c_str()));
  char* bin = nullptr;
  uint32_t len = 0;
  plist_to_bin(dict, &bin, &len);
  std::string out(bin, len);
  plist_to_bin_free(bin);
  plist_free(dict);
  return out;
}

TEST_F(DesktopFixture, InstalledAppsFromBundlesThenDesktopEntries) {
  fs::path apps = dir.path() / "Applications";
  fs::path home_apps = dir.path() / "home/Applications";
  write(apps / "Safari.app/Contents/Info.plist",
        xml_plist(key("CFBundleIdentifier", "com.apple.Safari") + key("CFBundleName", "Safari") +
                  key("CFBundleGetInfoString", "Apple Inc.")));
  write(apps / "Notes.app/Contents/Info.plist", binary_plist("com.apple.Notes", "Notes"));
  write(apps / "Bare.app/Contents/Info.plist", xml_plist(key("CFBundleIdentifier", "org.bare")));
  write(apps / "Shown.app/Contents/Info.plist",
        xml_plist(key("CFBundleIdentifier", "org.shown") + key("CFBundleDisplayName", "") + key("CFBundleName", "N")));
  write(apps / "NoId.app/Contents/Info.plist", xml_plist(key("CFBundleName", "NoId")));
  write(apps / "EmptyId.app/Contents/Info.plist", xml_plist(key("CFBundleIdentifier", "")));
  write(apps / "Broken.app/Contents/Info.plist", "not a plist");
  write(apps / "Loud.APP/Contents/Info.plist", xml_plist(key("CFBundleIdentifier", "org.loud")));
  write(apps / "Nested/Deep.app/Contents/Info.plist", xml_plist(key("CFBundleIdentifier", "org.deep")));
  write(home_apps / "Safari.app/Contents/Info.plist", xml_plist(key("CFBundleIdentifier", "com.apple.Safari")));
  write(system / "xterm.desktop", entry("XTerm", "Icon=xterm-color\n"));
  write(system / "helper.desktop", entry("Helper", "NoDisplay=true\n"));
  write(system / "link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");

  auto found = scan_installed_apps({apps, dir.path() / "missing", home_apps}, index);
  std::map<std::string, std::vector<InstalledAppEntry>> by_id;
  for (const auto& e : found) by_id[e.bundle_id].push_back(e);

  ASSERT_EQ(by_id["com.apple.Safari"].size(), 2u);  // both found; the first is the system folder's
  EXPECT_EQ(by_id["com.apple.Safari"][0].path, (apps / "Safari.app").string());
  EXPECT_EQ(by_id["com.apple.Safari"][0].publisher, "Apple Inc.");
  EXPECT_EQ(by_id["com.apple.Safari"][1].name, "Safari");   // from the folder name
  EXPECT_EQ(by_id["com.apple.Notes"].at(0).name, "Notes");  // binary form
  EXPECT_EQ(by_id["org.bare"].at(0).name, "Bare");
  EXPECT_EQ(by_id["org.bare"].at(0).publisher, std::nullopt);
  EXPECT_EQ(by_id["org.shown"].at(0).name, "");  // present as a string: taken even when empty
  for (const char* absent : {"org.loud", "org.deep", "", "helper", "link"})
    EXPECT_FALSE(by_id.contains(absent)) << absent;
  ASSERT_EQ(by_id["xterm"].size(), 1u);
  EXPECT_EQ(by_id["xterm"][0].name, "XTerm");
  EXPECT_EQ(by_id["xterm"][0].icon, "xterm-color");
  EXPECT_EQ(by_id["xterm"][0].path, "/usr/bin/true");  // the entry's program, found on PATH
}

}  // namespace
}  // namespace holvanta
