// The test kit's own promises: the environment comes back as it was, and a missing element fails
// the test by name instead of reading past the end.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/at.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "util/json.hpp"

namespace holvanta::testing {
namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(ScopedEnvTest, EveryVariableGetsBackItsFirstValueAlsoWhenTheScopeThrows) {
  ::setenv("HV_KIT_SET", "before", 1);
  ::unsetenv("HV_KIT_UNSET");
  try {
    ScopedEnv scope{{"HV_KIT_SET", "one"}, {"HV_KIT_UNSET", "new"}};
    scope.set("HV_KIT_SET", "two").unset("HV_KIT_SET").set("HV_KIT_UNSET", "newer");
    EXPECT_EQ(env("HV_KIT_SET"), std::nullopt);
    EXPECT_EQ(env("HV_KIT_UNSET"), "newer");
    throw std::runtime_error("test failed midway");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(env("HV_KIT_SET"), "before");
  EXPECT_EQ(env("HV_KIT_UNSET"), std::nullopt);
  ::unsetenv("HV_KIT_SET");
}

TEST(ScopedEnvTest, HomeAndItsFoldersAreRestoredAndRemoved) {
  const auto home_before = env("HOME");
  const auto runtime_before = env("XDG_RUNTIME_DIR");
  std::filesystem::path root;
  {
    ScopedHome home;
    root = home.root();
    EXPECT_EQ(env("HOME"), home.home().string());
    EXPECT_EQ(env("XDG_DATA_HOME"), (root / "data").string());
    EXPECT_TRUE(std::filesystem::is_directory(root / "run"));
    ScopedHome bare{ScopedHome::Xdg::Unset};
    EXPECT_EQ(env("HOME"), bare.home().string());
    EXPECT_EQ(env("XDG_DATA_HOME"), std::nullopt);
  }
  EXPECT_EQ(env("HOME"), home_before);
  EXPECT_EQ(env("XDG_RUNTIME_DIR"), runtime_before);
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(AtTest, FindsWhatIsThere) {
  std::vector<int> v{1, 2, 3};
  at(v, 1) = 20;
  EXPECT_EQ(v[1], 20);
  EXPECT_EQ(last(v), 3);
  EXPECT_EQ(at(std::vector<std::string>{"a", "b"}, 1), "b");
  std::map<std::string, int> m{{"k", 7}};
  EXPECT_EQ(at(m, "k"), 7);
  const Json j = Json::parse(R"({"a":[10,{"b":null}]})");
  EXPECT_EQ(at(at(j, "a"), 0), 10);
  EXPECT_TRUE(at(at(at(j, "a"), 1), "b").is_null());
}

// Each lookup of something missing is a failure that names it; the lookup does not come back.
TEST(AtTest, MissingElementFailsTheTestNamingIt) {
  const std::vector<int> empty;
  const std::map<std::string, int> m{{"k", 7}};
  const Json j = Json::parse(R"({"a":[10]})");
  struct Case {
    std::function<void()> lookup;
    std::string named;
  };
  const std::vector<Case> cases = {
      {[&] { (void)at(empty, 0); }, "no element [0]: the sequence has 0"},
      {[&] { (void)last(empty); }, "no last element: the sequence is empty"},
      {[&] { (void)at(m, "x"); }, "no key \"x\" among 1"},
      {[&] { (void)at(j, "b"); }, "no key \"b\" in {\"a\":[10]}"},
      {[&] { (void)at(at(j, "a"), 1); }, "no element [1] in [10]"},
      {[&] { (void)at(at(j, "a"), "b"); }, "no key \"b\" in [10]"},
      {[&] { (void)at("2025-03-10 10:00"); }, "not a moment: \"2025-03-10 10:00\""},
      {[&] {
         LogCapture logs;
         (void)logs.index_of("never written");
       },
       "no log line \"never written\""},
  };
  for (const auto& c : cases) {
    bool came_back = false;
    EXPECT_NONFATAL_FAILURE(
        {
          try {
            c.lookup();
            came_back = true;
          } catch (const MissingElement&) {
          }
        },
        c.named);
    EXPECT_FALSE(came_back) << c.named;
  }
}

TEST(LogCaptureTest, TakesEveryThreadsLinesWhileItLivesAndNoneAfter) {
  {
    LogCapture logs;
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
      writers.emplace_back([w] {
        for (int i = 0; i < 50; ++i) log::warn("kit", "[Kit] writer {} line {}", w, i);
      });
    }
    for (auto& t : writers) t.join();
    log::print("[Kit] printed");
    EXPECT_EQ(logs.count_starting("[Kit] writer "), 200u);
    EXPECT_EQ(logs.messages(log::Level::Warn).size(), 200u);
    EXPECT_TRUE(logs.has_from("stdout", "[Kit] printed"));
    EXPECT_LT(logs.index_of("[Kit] writer 0 line 0"), logs.index_of("[Kit] writer 0 line 1"));
  }
  log::info("kit", "[Kit] after the capture went");  // reaches no capture, and nothing that is gone
  LogCapture next;
  log::info("kit", "[Kit] next");
  EXPECT_EQ(next.messages(), std::vector<std::string>{"[Kit] next"});
}

}  // namespace
}  // namespace holvanta::testing
