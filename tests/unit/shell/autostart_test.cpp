#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "shell/desktop/autostart.hpp"
#include "shell/desktop/desktop_paths.hpp"
#include "support/temp_dir.hpp"

namespace holvanta::desktop {
namespace {

namespace fs = std::filesystem;

paths::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

using holvanta::testing::TempDir;

TEST(Autostart, ExecArgumentsAreQuotedForDesktopEntries) {
  struct Case {
    const char* arg;
    const char* quoted;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/holvanta", R"("/usr/bin/holvanta")"},
      {"/opt/My Apps/holvanta", R"("/opt/My Apps/holvanta")"},
      {"/a\"b", R"("/a\\"b")"},
      {"/a$b`c", R"("/a\\$b\\`c")"},
      {"/a\\b", R"("/a\\\\b")"},  // a literal backslash takes four
      {"/100%/x", R"("/100%%/x")"},
      {"--minimized", R"("--minimized")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_quote(c.arg), c.quoted) << c.arg;
}

TEST(Autostart, EntryPathHonoursXdgConfigHome) {
  EXPECT_EQ(*autostart_entry_path(env_of({{"HOME", "/home/kid"}, {"XDG_CONFIG_HOME", "/cfg"}})),
            fs::path("/cfg/autostart/com.quarnivel.holvanta.desktop"));
  EXPECT_EQ(*autostart_entry_path(env_of({{"HOME", "/home/kid"}})),
            fs::path("/home/kid/.config/autostart/com.quarnivel.holvanta.desktop"));
  // A relative value is ignored.
  EXPECT_EQ(*autostart_entry_path(env_of({{"HOME", "/home/kid"}, {"XDG_CONFIG_HOME", "cfg"}})),
            fs::path("/home/kid/.config/autostart/com.quarnivel.holvanta.desktop"));
  EXPECT_FALSE(autostart_entry_path(env_of({})).has_value());

  EXPECT_EQ(*runtime_dir(env_of({{"HOME", "/h"}, {"XDG_RUNTIME_DIR", "/run/user/7"}})),
            fs::path("/run/user/7/com.quarnivel.holvanta"));
  EXPECT_EQ(*runtime_dir(env_of({{"HOME", "/h"}})), fs::path("/h/.cache/com.quarnivel.holvanta/run"));
}

TEST(Autostart, EnableQueryDisable) {
  TempDir tmp;
  const fs::path entry = tmp.path() / "autostart" / "com.quarnivel.holvanta.desktop";
  EXPECT_EQ(autostart_entry_enabled(entry), Result<bool>(false));
  EXPECT_TRUE(remove_autostart_entry(entry).has_value());  // absent is fine

  ASSERT_TRUE(
      write_autostart_entry(entry, autostart_entry_text("Holvanta", "/opt/holvanta/holvanta", {"--minimized"})));
  EXPECT_EQ(autostart_entry_enabled(entry), Result<bool>(true));
  std::ifstream in(entry);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\nExec=\"/opt/holvanta/holvanta\" \"--minimized\"\n"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(entry.string() + ".tmp"));

  // A user who switched the entry off in the desktop's settings has it off.
  { std::ofstream(entry, std::ios::app) << "Hidden=true\n"; }
  EXPECT_EQ(autostart_entry_enabled(entry), Result<bool>(false));

  ASSERT_TRUE(remove_autostart_entry(entry));
  EXPECT_FALSE(fs::exists(entry));
}

TEST(Autostart, UnwritableFolderIsAnError) {
  TempDir tmp;
  std::ofstream(tmp.path() / "autostart") << "a file where the folder should be";
  auto s = write_autostart_entry(tmp.path() / "autostart" / "x.desktop", "text");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().kind, ErrorKind::Io);
}

}  // namespace
}  // namespace holvanta::desktop
