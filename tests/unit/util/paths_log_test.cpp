#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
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

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Both log files on a device that is always full: every write of theirs fails with ENOSPC, as on a
// full disk. The loops' barriers log from their own handlers, so logging must not throw, twice in
// a row included, and the line still reaches the other targets.
TEST(Log, AFullDiskNeverMakesLoggingThrow) {
  auto dir = std::filesystem::temp_directory_path() / ("holvanta-log-full-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const char* name : {"Holvanta.log", "holvanta.log"}) std::filesystem::create_symlink("/dev/full", dir / name);
  ASSERT_TRUE(log::init(dir));
  holvanta::testing::LogCapture logs;
  try {
    throw std::runtime_error("a pass failed");
  } catch (const std::exception& e) {
    EXPECT_NO_THROW(log::error("holvanta_lib", "[Scheduler] pass failed: {}", e.what()));
    EXPECT_NO_THROW(log::error("holvanta_lib", "[Scheduler] pass failed again: {}", e.what()));
  }
  EXPECT_NO_THROW(log::info("holvanta_lib", "[SessionGuard] Heartbeat failed: {}", "database or disk is full"));
  EXPECT_EQ(logs.lines().size(), 3u);
  std::filesystem::remove_all(dir);
}

// A line longer than what is left of a file would restart the file empty and wipe its history: a
// line is cut at a few KB (at a character boundary), so the lines before it stay.
TEST(Log, NoOneLineEmptiesALogFile) {
  auto dir = std::filesystem::temp_directory_path() / ("holvanta-log-long-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(log::init(dir));
  holvanta::testing::LogCapture logs;
  log::info("holvanta_lib", "[Sync] history line {}", 1);
  log::info("holvanta_lib", "[Sync] history line {}", 2);
  const std::string body = "é" + std::string(log::kMaxFileBytes, 'x');
  log::error("holvanta_lib::supabase::client", "[Sync] API error: {}", body);
  for (const char* name : {"Holvanta.log", "holvanta.log"}) {
    const std::string all = file_text(dir / name);
    EXPECT_NE(all.find("history line 1"), std::string::npos) << name;
    EXPECT_NE(all.find("history line 2"), std::string::npos) << name;
    EXPECT_LT(all.size(), 2 * log::kMaxLineBytes) << name;
    EXPECT_NE(all.find(" bytes cut]"), std::string::npos) << name;
  }
  ASSERT_EQ(logs.lines().size(), 3u);
  EXPECT_LE(logs.lines()[2].message.size(), log::kMaxLineBytes + 32);

  // The cut never splits a character.
  EXPECT_EQ(log::capped_line("abcé", 4), "abc [… 2 bytes cut]");
  EXPECT_EQ(log::capped_line("abcé", 5), "abcé");
  std::filesystem::remove_all(dir);
}

// A full log file starts again empty, so the files never outgrow their size however long the agent
// runs; a debug line reaches the hook alone, never a file.
TEST(Log, AFullFileStartsAgainEmptyAndDebugLinesReachNoFile) {
  auto dir = std::filesystem::temp_directory_path() / ("holvanta-log-rotation-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  constexpr size_t kMax = 4096;
  ASSERT_TRUE(log::init(dir, kMax));
  holvanta::testing::LogCapture hooked;
  log::debug("holvanta_lib::test", "[Test] said at debug level");
  const std::string filler(100, 'x');
  for (int i = 0; i < 60; ++i) log::info("holvanta_lib::test", "[Test] line {} {}", i, filler);
  EXPECT_EQ(hooked.messages(log::Level::Debug), std::vector<std::string>{"[Test] said at debug level"});
  for (const char* name : {"Holvanta.log", "holvanta.log"}) {
    std::ifstream in(dir / name);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_LE(all.size(), kMax) << name;
    EXPECT_NE(all.find("[Test] line 59 "), std::string::npos) << name;  // the newest line is kept
    EXPECT_EQ(all.find("[Test] line 0 "), std::string::npos) << name;   // the oldest went with the restart
    EXPECT_EQ(all.find("said at debug level"), std::string::npos) << name;
  }
  EXPECT_EQ(log::kMaxFileBytes, 5'000'000u);
  std::filesystem::remove_all(dir);
}

}  // namespace
