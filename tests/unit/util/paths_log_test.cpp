#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/log_capture.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"
#include "util/url.hpp"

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

TEST(Url, OneReadingOfItsParts) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* authority;
    const char* host;
    const char* port;
    const char* rest;
  } cases[] = {
      {"HTTPS://Project.Example.co/path?q=1", "https", "Project.Example.co", "Project.Example.co", "", "/path?q=1"},
      {"http://127.0.0.1:54321", "http", "127.0.0.1:54321", "127.0.0.1", "54321", ""},
      {"ws://[::1]:8080?x", "ws", "[::1]:8080", "::1", "8080", "?x"},
      {"http://127.0.0.1@evil.example/", "http", "evil.example", "evil.example", "", "/"},
  };
  for (const auto& c : cases) {
    auto u = parse_url(c.url);
    ASSERT_TRUE(u) << c.url;
    EXPECT_EQ(u->scheme, c.scheme) << c.url;
    EXPECT_EQ(u->authority, c.authority) << c.url;
    EXPECT_EQ(u->host, c.host) << c.url;
    EXPECT_EQ(u->port, c.port) << c.url;
    EXPECT_EQ(u->rest, c.rest) << c.url;
  }
  for (auto [url, error] : {std::pair{"", "no scheme"},
                            {"://h", "no scheme"},
                            {"https://", "no host"},
                            {"https://:443/x", "no host"},
                            {"http://[::1", "malformed host"},
                            {"http://[::1]x", "malformed host"}}) {
    auto u = parse_url(url);
    ASSERT_FALSE(u) << url;
    EXPECT_EQ(u.error().message, error) << url;
  }
}

TEST(Log, WritesBothFilesWithTargetAndLevel) {
  auto dir = std::filesystem::temp_directory_path() / ("holvanta-log-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(log::init(dir));
  std::vector<holvanta::testing::LogCapture::Line> hooked;
  {
    holvanta::testing::LogCapture logs;
    log::info("holvanta_lib::session_guard", "[SessionGuard] tick {}", 7);
    hooked = logs.lines();
  }
  for (const char* name : {"Holvanta.log", "holvanta.log"}) {
    std::ifstream in(dir / name);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(all.find("[holvanta_lib::session_guard][INFO] [SessionGuard] tick 7"), std::string::npos) << all;
  }
  ASSERT_EQ(hooked.size(), 1u);
  EXPECT_EQ(hooked[0].target, "holvanta_lib::session_guard");
  EXPECT_EQ(hooked[0].message, "[SessionGuard] tick 7");
  EXPECT_EQ(hooked[0].level, log::Level::Info);
  // Logs name the family's devices and children: the user's eyes only.
  const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
  EXPECT_EQ(std::filesystem::status(dir).permissions() & others, std::filesystem::perms::none);
  for (const char* name : {"Holvanta.log", "holvanta.log"})
    EXPECT_EQ(std::filesystem::status(dir / name).permissions() & others, std::filesystem::perms::none) << name;
  std::filesystem::remove_all(dir);
}

}  // namespace
