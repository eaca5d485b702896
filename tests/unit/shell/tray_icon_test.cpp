#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/desktop/tray_icon.hpp"
#include "support/temp_dir.hpp"

namespace holvanta::desktop {
namespace {

TEST(TrayIcon, IsWrittenForTheIndicatorAndAMissingIconIsAnError) {
  holvanta::testing::TempDir dir;
  auto file = write_tray_icon(dir.path() / "run", "app-tray", "\x89PNG-bytes");
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(*file, dir.path() / "run" / "app-tray.png");
  std::ifstream in(*file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "\x89PNG-bytes");

  EXPECT_FALSE(write_tray_icon(dir.path(), "app-tray", ""));
  EXPECT_FALSE(write_tray_icon("", "app-tray", "png"));
  std::ofstream(dir.path() / "file") << "x";
  auto blocked = write_tray_icon(dir.path() / "file", "app-tray", "png");  // a file where the folder goes
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().message.find(dir.path().string()), std::string::npos);
}

}  // namespace
}  // namespace holvanta::desktop
