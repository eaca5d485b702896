#include <gtest/gtest.h>

#include <unistd.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "platform/linux/linux_platform.hpp"
#include "platform/linux/process_table.hpp"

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

// What is kept of a process in front is trusted only while the process still runs the same
// program: an exec keeps its pid and start time but not its executable or arguments.
TEST(LinuxProcessFacts, AnExecUnderTheSamePidIsNoLongerTheSameProcess) {
  int to_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(to_child[0], 0);
    ::close(to_child[1]);
    ::execl("/bin/sh", "sh", "-c", "read line; exec sleep 60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(to_child[0]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::optional<ProcessFacts> facts;
  while (std::chrono::steady_clock::now() < deadline) {
    facts = read_process(child, true);
    // The new name shows before the loader has laid out the new arguments: wait for both.
    if (facts && facts->comm == "sh" && !facts->argv.empty()) break;
    std::this_thread::yield();
  }
  ASSERT_TRUE(facts && facts->comm == "sh" && !facts->argv.empty());
  EXPECT_TRUE(still_same_process(*facts));
  ProcessFacts other_life = *facts;
  other_life.start_time += 1;
  EXPECT_FALSE(still_same_process(other_life));

  ASSERT_EQ(::write(to_child[1], "go\n", 3), 3);
  bool changed = false;
  while (!changed && std::chrono::steady_clock::now() < deadline) {
    changed = !still_same_process(*facts);
    std::this_thread::yield();
  }
  EXPECT_TRUE(changed) << "the exec went unnoticed";
  auto now = read_process(child, true);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->start_time, facts->start_time);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(to_child[1]);
}

}  // namespace
}  // namespace holvanta
