#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/linux/linux_platform.hpp"

namespace holvanta {
namespace {

TEST(LinuxAdminCheck, GroupNamesThatMarkAnAdministrator) {
  struct Case {
    std::vector<std::string> groups;
    bool admin;
  } cases[] = {
      {{"users", "sudo"}, true},
      {{"wheel"}, true},
      {{"admin", "audio"}, true},
      {{"users", "audio", "video"}, false},
      {{"sudoers", "wheels", "Admin"}, false},  // only exact names count
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(linux_detail::is_admin_group_list(c.groups), c.admin) << ::testing::PrintToString(c.groups);
  }
}

TEST(LinuxAdminCheck, RootCountsAsAdministrator) {
  auto p = make_linux_platform(nullptr);
  auto admin = p->user_is_admin();
  ASSERT_TRUE(admin.has_value());
  if (::geteuid() == 0) {
    EXPECT_TRUE(*admin);
  }
}

}  // namespace
}  // namespace holvanta
