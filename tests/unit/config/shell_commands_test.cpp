#include <gtest/gtest.h>

#include "config/shell_commands.hpp"
#include "config/version.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

TEST(ShellCommands, AppVersionOnlyForTheMainWindowsOwnPages) {
  auto version = answer_shell_command("main", true, "shell:app_version");
  ASSERT_TRUE(version.has_value());
  ASSERT_TRUE(version->has_value());
  EXPECT_EQ(**version, Json(std::string(config::kVersion)));

  auto overlay = answer_shell_command("eye-break", true, "shell:app_version");
  ASSERT_TRUE(overlay.has_value());
  ASSERT_FALSE(overlay->has_value());
  EXPECT_EQ(overlay->error().message, "shell:app_version not allowed in window `eye-break`");

  auto foreign = answer_shell_command("main", false, "shell:app_version");
  ASSERT_TRUE(foreign.has_value());
  EXPECT_FALSE(foreign->has_value());

  auto unknown = answer_shell_command("main", true, "shell:exit");
  ASSERT_TRUE(unknown.has_value());
  ASSERT_FALSE(unknown->has_value());
  EXPECT_EQ(unknown->error().message, "Command shell:exit not found");

  // The agent's own commands are not the shell's.
  EXPECT_FALSE(answer_shell_command("main", true, "get_daily_state").has_value());
}

}  // namespace
}  // namespace holvanta
