// Starting the program anew after an update: the new version stays when it confirms its start, and
// the previous one comes back when the new one ends early or never confirms.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/restart.hpp"
#include "core/process_state.hpp"
#include "support/temp_dir.hpp"
#include "update/replace.hpp"

namespace holvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
}

std::string read(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool wait_for_file(const fs::path& path, std::chrono::seconds timeout = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Each program says who ran by leaving a file beside itself.
constexpr const char* kOld = "echo old > \"$(dirname \"$0\")/ran-old\"";
constexpr const char* kConfirms =
    "rm -f \"$(dirname \"$0\")/.holvanta.previous\"; echo new > \"$(dirname \"$0\")/ran-new\"";
constexpr const char* kCrashes = "echo new > \"$(dirname \"$0\")/ran-new\"; exit 3";
constexpr const char* kHangs = "echo new > \"$(dirname \"$0\")/ran-new\"; exec sleep 600";

TEST(Restart, AfterAnUpdateTheNewVersionMustConfirmItsStart) {
  struct Case {
    const char* what;
    const char* new_program;
    bool kept;
  };
  const Case cases[] = {
      {"confirms its start", kConfirms, true},
      {"ends before confirming", kCrashes, false},
      {"never confirms", kHangs, false},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    const fs::path exe = dir.path() / "holvanta";
    write_script(dir.path() / "old", kOld);
    write_script(dir.path() / "new", c.new_program);
    fs::copy_file(dir.path() / "old", exe);
    ASSERT_TRUE(update::install_executable(dir.path() / "new", exe)) << c.what;

    start_program_anew(exe, 3s);

    ASSERT_TRUE(wait_for_file(dir.path() / "ran-new")) << c.what;
    EXPECT_FALSE(fs::exists(update::previous_path(exe))) << c.what;
    if (c.kept) {
      EXPECT_EQ(read(exe), std::string("#!/bin/sh\n") + c.new_program + "\n") << c.what;
      EXPECT_FALSE(fs::exists(dir.path() / "ran-old")) << c.what;
    } else {
      EXPECT_EQ(read(exe), std::string("#!/bin/sh\n") + kOld + "\n") << c.what << ": the previous version is back";
      EXPECT_TRUE(wait_for_file(dir.path() / "ran-old")) << c.what << ": and it was started";
    }
  }
}

TEST(Restart, APlainRestartStartsTheProgramAndReturns) {
  testing::TempDir dir;
  const fs::path exe = dir.path() / "holvanta";
  write_script(exe, kOld);
  start_program_anew(exe, 3s);
  EXPECT_TRUE(wait_for_file(dir.path() / "ran-old"));
  EXPECT_EQ(read(exe), std::string("#!/bin/sh\n") + kOld + "\n");
}

// The restart's hand-over: the background services are stopped and joined before the new program
// starts, never left running beside it while this process waits for its confirmation.
TEST(Restart, TheHandOverStopsTheBackgroundServicesBeforeTheNewProgramStarts) {
  struct Service {
    std::vector<std::string>* order;
    std::string name;
    void stop() { order->push_back("stopped " + name); }
  };
  std::vector<std::string> order;
  ProcessState process;
  process.own("sync-scheduler", std::make_unique<Service>(Service{&order, "scheduler"}));
  process.own("realtime-doorbell", std::make_unique<Service>(Service{&order, "doorbell"}));
  hand_over(&process, [&] { order.push_back("new program started"); });
  EXPECT_EQ(order, (std::vector<std::string>{"stopped doorbell", "stopped scheduler", "new program started"}));
  EXPECT_TRUE(process.service_names().empty());

  order.clear();
  hand_over(nullptr, [&] { order.push_back("new program started"); });
  EXPECT_EQ(order, std::vector<std::string>{"new program started"});
}

}  // namespace
}  // namespace holvanta
