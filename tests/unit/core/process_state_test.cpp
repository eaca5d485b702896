#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/handle.hpp"
#include "core/process_state.hpp"
#include "support/at.hpp"

namespace holvanta {
namespace {

using testing::last;

// A service that notes when it is stopped and when it goes.
struct Recorder {
  Recorder(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
  ~Recorder() { log.push_back("gone " + name); }
  void stop() { log.push_back("stop " + name); }
  std::string name;
  std::vector<std::string>& log;
};

TEST(ProcessState, ServicesStopInTheReverseOrderOfTheirStartAndOnlyOnce) {
  std::vector<std::string> log;
  {
    ProcessState process;
    process.own("scheduler", std::make_unique<Recorder>("scheduler", log));
    process.own("doorbell", std::make_unique<Recorder>("doorbell", log));
    EXPECT_EQ(process.service_names(), (std::vector<std::string>{"scheduler", "doorbell"}));
    process.stop_services();
    EXPECT_EQ(log, (std::vector<std::string>{"stop doorbell", "gone doorbell", "stop scheduler", "gone scheduler"}));
    EXPECT_TRUE(process.service_names().empty());
  }
  EXPECT_EQ(log.size(), 4u);  // the destructor found nothing left to stop
}

TEST(ProcessState, OneServiceStopsAheadOfTheRestAndIsNotStoppedAgain) {
  std::vector<std::string> log;
  ProcessState process;
  process.own("watchers", std::make_unique<Recorder>("watchers", log));
  process.own("scheduler", std::make_unique<Recorder>("scheduler", log));
  process.stop_service("watchers");
  process.stop_service("watchers");
  process.stop_service("unknown");
  EXPECT_EQ(log, (std::vector<std::string>{"stop watchers", "gone watchers"}));
  EXPECT_EQ(process.service_names(), (std::vector<std::string>{"scheduler"}));
  process.stop_services();
  EXPECT_EQ(last(log), "gone scheduler");
  EXPECT_EQ(log.size(), 4u);
}

TEST(ProcessState, TheDestructorStopsWhatIsStillRunning) {
  std::vector<std::string> log;
  { ProcessState().own("doorbell", std::make_unique<Recorder>("doorbell", log)); }
  EXPECT_EQ(log, (std::vector<std::string>{"stop doorbell", "gone doorbell"}));
}

// Parts as a higher folder would keep them.
struct Counter {
  int n = 0;
};
struct OtherCounter {
  int n = 0;
};
struct Noted {
  ~Noted() {
    if (log) log->push_back("gone part");
  }
  std::vector<std::string>* log = nullptr;
};

TEST(ProcessState, EachNewHandleHasItsOwnAndCopiesShareIt) {
  AppHandle first;
  first.process->sync_signal.raise(JOB_BUDGET);
  first.process->session_flags.os_session_locked = true;
  first.process->session_flags.idle_paused = true;
  first.process->part<Counter>().n = 7;

  AppHandle copy = first;
  EXPECT_EQ(copy.process, first.process);
  EXPECT_EQ(&copy.process->part<Counter>(), &first.process->part<Counter>());
  EXPECT_EQ(copy.process->part<Counter>().n, 7);
  EXPECT_EQ(copy.process->part<OtherCounter>().n, 0);  // each type is a part of its own

  AppHandle fresh;
  EXPECT_EQ(fresh.process->sync_signal.take(), 0u);
  EXPECT_FALSE(fresh.process->session_flags.os_session_locked);
  EXPECT_FALSE(fresh.process->session_flags.idle_paused);
  EXPECT_EQ(fresh.process->part<Counter>().n, 0);
  EXPECT_EQ(copy.process->sync_signal.take(), JOB_BUDGET);
}

TEST(ProcessState, PartsGoAfterTheServicesHaveStopped) {
  std::vector<std::string> log;
  {
    ProcessState process;
    process.part<Noted>().log = &log;
    process.own("scheduler", std::make_unique<Recorder>("scheduler", log));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"stop scheduler", "gone scheduler", "gone part"}));
}

}  // namespace
}  // namespace holvanta
