#include <gtest/gtest.h>

#include <unistd.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/linux/linux_platform.hpp"
#include "platform/linux/process_table.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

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

// Runs `argv` as a child until the test ends; the child's facts once its exec has taken place.
class Running {
 public:
  explicit Running(std::vector<std::string> argv) {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      facts_ = read_process(pid_, true);
      if (facts_ && facts_->argv.size() == argv.size() && facts_->argv.back() == argv.back()) return;
      std::this_thread::yield();
    }
    facts_.reset();
  }
  ~Running() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::optional<ProcessFacts>& facts() const { return facts_; }

 private:
  pid_t pid_ = -1;
  std::optional<ProcessFacts> facts_;
};

// A blocked program run under another name: a hard link of it or a copy of it runs the id's
// program (the one its name finds on PATH); a program or script of the same size but other content
// does not, nor does another id's.
TEST(LinuxSameProgram, AHardLinkOrACopyRunsTheIdsProgramAnythingElseDoesNot) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  const fs::path bin = dir.path() / "bin", elsewhere = dir.path() / "elsewhere";
  fs::create_directories(bin);
  fs::create_directories(elsewhere);
  fs::copy_file("/bin/sleep", bin / "nap");
  ASSERT_EQ(::link((bin / "nap").c_str(), (elsewhere / "snooze").c_str()), 0);
  fs::copy_file(bin / "nap", elsewhere / "rest");
  std::ofstream(bin / "drill") << "#!/bin/sh\nsleep 60 # a\n";
  fs::permissions(bin / "drill", fs::perms::owner_all);
  fs::copy_file(bin / "drill", elsewhere / "exercise");
  std::ofstream(elsewhere / "lookalike") << "#!/bin/sh\nsleep 60 # b\n";
  testing::ScopedEnv path{{"PATH", bin.string() + ":/usr/bin:/bin"}};
  auto platform = make_linux_platform(nullptr);
  const std::vector<std::string> ids = {"nap", "drill", "true"};

  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::vector<std::string> same;
  } cases[] = {
      {"the program itself", {(bin / "nap").string(), "60"}, {"nap"}},
      {"a hard link", {(elsewhere / "snooze").string(), "60"}, {"nap"}},
      {"a renamed copy", {(elsewhere / "rest").string(), "60"}, {"nap"}},
      {"a copied script", {"/bin/sh", (elsewhere / "exercise").string()}, {"drill"}},
      {"a script of the same size", {"/bin/sh", (elsewhere / "lookalike").string()}, {}},
      {"another program", {"/usr/bin/tail", "-f", "/dev/null"}, {}},
  };
  for (const auto& c : cases) {
    Running process(c.argv);
    ASSERT_TRUE(process.facts()) << c.what << " did not start";
    const auto& f = *process.facts();
    EXPECT_EQ(platform->ids_of_same_program(f.pid, f.start_time, ids), c.same) << c.what;
    EXPECT_TRUE(platform->ids_of_same_program(f.pid, f.start_time + 1, ids).empty()) << c.what << ", another life";
  }
}

}  // namespace
}  // namespace holvanta
