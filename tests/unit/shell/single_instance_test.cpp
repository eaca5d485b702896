#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "shell/desktop/single_instance.hpp"
#include "support/temp_dir.hpp"

namespace holvanta::desktop {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

using holvanta::testing::TempDir;

std::unique_ptr<InstanceGuard> claim_primary(const fs::path& dir) {
  auto claim = InstanceClaim::claim(dir, "app");
  if (!claim) {
    ADD_FAILURE() << claim.error().message;
    return nullptr;
  }
  if (!std::holds_alternative<std::unique_ptr<InstanceGuard>>(*claim)) {
    ADD_FAILURE() << "expected to hold the instance";
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<InstanceGuard>>(*claim));
}

TEST(SingleInstance, SecondLaunchHandsOverToTheHolder) {
  TempDir tmp;
  auto guard = claim_primary(tmp.path() / "run");
  ASSERT_TRUE(guard);
  EXPECT_EQ(fs::status(tmp.path() / "run").permissions() & fs::perms::all, fs::perms::owner_all);

  auto second = std::async(std::launch::async, [&] { return InstanceClaim::claim(tmp.path() / "run", "app"); });
  pollfd p{guard->listen_fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the second launch never connected";
  EXPECT_EQ(guard->accept_pending(), 1);
  auto result = second.get();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*result));
  EXPECT_EQ(guard->accept_pending(), 0);
}

// Another XDG_RUNTIME_DIR does not make a second agent on the same store: the launch finds the
// lock beside the store and hands over to the socket its holder named there.
TEST(SingleInstance, ALaunchWithAnotherRuntimeFolderButTheSameStoreHandsOverToo) {
  TempDir tmp;
  const fs::path store = tmp.path() / "data";
  auto claim = InstanceClaim::claim(tmp.path() / "run-a", "app", milliseconds(5000), store);
  ASSERT_TRUE(claim && std::holds_alternative<std::unique_ptr<InstanceGuard>>(*claim));
  auto guard = std::move(std::get<std::unique_ptr<InstanceGuard>>(*claim));

  auto second = std::async(std::launch::async, [&] {
    return InstanceClaim::claim(tmp.path() / "run-b", "app", milliseconds(10000), store);
  });
  pollfd p{guard->listen_fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the second launch never reached the holder";
  EXPECT_EQ(guard->accept_pending(), 1);
  auto result = second.get();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*result));

  // Once the holder is gone, a launch from either folder holds both again.
  guard.reset();
  auto next = InstanceClaim::claim(tmp.path() / "run-b", "app", milliseconds(100), store);
  ASSERT_TRUE(next.has_value()) << next.error().message;
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<InstanceGuard>>(*next));
}

TEST(SingleInstance, HolderThatNeverAnswersFailsTheLaunchInsteadOfStartingASecondAgent) {
  TempDir tmp;
  auto guard = claim_primary(tmp.path());
  ASSERT_TRUE(guard);
  auto result = InstanceClaim::claim(tmp.path(), "app", milliseconds(100));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_TRUE(std::holds_alternative<HolderSilent>(*result));
}

TEST(SingleInstance, ReleasedOrStaleInstanceIsTakenOver) {
  TempDir tmp;
  // A socket file left by a crashed holder.
  std::ofstream(tmp.path() / "app.sock") << "stale";
  auto first = claim_primary(tmp.path());
  ASSERT_TRUE(first);
  first.reset();
  EXPECT_FALSE(fs::exists(tmp.path() / "app.sock"));
  auto second = claim_primary(tmp.path());
  EXPECT_TRUE(second);
}

}  // namespace
}  // namespace holvanta::desktop
