#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "util/log.hpp"
#include "util/paths.hpp"

using namespace holvanta;

namespace {

paths::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Paths, FollowXdgVariablesAndFallBackToHome) {
  auto home_only = env_of({{"HOME", "/home/kid"}});
  EXPECT_EQ(*paths::data_dir(home_only), "/home/kid/.local/share/com.quarnivel.holvanta");
  EXPECT_EQ(*paths::log_dir(home_only), "/home/kid/.local/state/com.quarnivel.holvanta/logs");

  auto xdg = env_of({{"HOME", "/home/kid"}, {"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"}});
  EXPECT_EQ(*paths::data_dir(xdg), "/d/com.quarnivel.holvanta");
  EXPECT_EQ(*paths::log_dir(xdg), "/s/com.quarnivel.holvanta/logs");

  // Relative XDG values are ignored, as the base-directory rules ask.
  auto relative = env_of({{"HOME", "/home/kid"}, {"XDG_DATA_HOME", "rel"}});
  EXPECT_EQ(*paths::data_dir(relative), "/home/kid/.local/share/com.quarnivel.holvanta");

  EXPECT_FALSE(paths::data_dir(env_of({})).has_value());
}

TEST(Log, WritesBothFilesWithTargetAndLevel) {
  auto dir = std::filesystem::temp_directory_path() / ("holvanta-log-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(log::init(dir));
  std::vector<std::string> hooked;
  log::set_hook([&](log::Level, std::string_view target, std::string_view msg) {
    hooked.push_back(std::string(target) + "|" + std::string(msg));
  });
  log::info("holvanta_lib::session_guard", "[SessionGuard] tick {}", 7);
  log::set_hook(nullptr);
  for (const char* name : {"Holvanta.log", "holvanta.log"}) {
    std::ifstream in(dir / name);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(all.find("[holvanta_lib::session_guard][INFO] [SessionGuard] tick 7"), std::string::npos) << all;
  }
  ASSERT_EQ(hooked.size(), 1u);
  EXPECT_EQ(hooked[0], "holvanta_lib::session_guard|[SessionGuard] tick 7");
  std::filesystem::remove_all(dir);
}

}  // namespace
