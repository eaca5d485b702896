#include "util/tick_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/log_capture.hpp"
#include "util/log.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;

// Waits for `done` with a deadline instead of a fixed time.
template <typename F>
bool eventually(F done, std::chrono::seconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

std::vector<std::string> thread_names() {
  std::vector<std::string> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    out.push_back(name);
  }
  return out;
}

TEST(TickThread, APassThatThrowsIsLoggedAndTheLoopGoesOnUntilStopped) {
  std::atomic<int> calls{0};
  holvanta::testing::LogCapture logs;
  auto thread = TickThread::start({"a-very-long-thread-name", 1ms, "test", "[Test]"}, [&] {
    if (++calls % 2 == 1) throw std::runtime_error("boom");
  });
  ASSERT_TRUE(thread);
  EXPECT_TRUE(eventually([&] { return (*thread)->passes() >= 4; }));
  EXPECT_TRUE(eventually([&] {
    auto names = thread_names();
    return std::find(names.begin(), names.end(), "a-very-long-thr") != names.end();
  }));
  (*thread)->stop();
  const int after_stop = calls.load();
  const auto errors = logs.messages(log::Level::Error);
  EXPECT_GE(std::count(errors.begin(), errors.end(), "[Test] pass failed: boom"), 2);
  EXPECT_EQ(calls.load(), after_stop);  // joined: no pass runs after stop
}

TEST(TickThread, APacedPassSetsTheWaitBeforeTheNextOne) {
  std::atomic<int> calls{0};
  // The first wait is the period; then the pass asks for an hour, and stop must still be quick.
  auto thread = TickThread::start_paced({"paced", 1ms, "test", "[Test]"}, [&]() -> std::chrono::nanoseconds {
    return ++calls < 3 ? std::chrono::nanoseconds(1ms) : std::chrono::nanoseconds(1h);
  });
  ASSERT_TRUE(thread);
  EXPECT_TRUE(eventually([&] { return (*thread)->passes() >= 3; }));
  (*thread)->stop();
  EXPECT_EQ(calls.load(), 3);  // the hour-long wait held the fourth pass back
}

TEST(TickThread, StopWakesALongWait) {
  auto thread = TickThread::start({"waiter", 1h, "test", "[Test]"}, [] {});
  ASSERT_TRUE(thread);
  const auto start = std::chrono::steady_clock::now();
  (*thread)->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ((*thread)->passes(), 0u);
}

}  // namespace
}  // namespace holvanta
