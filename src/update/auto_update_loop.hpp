// The automatic-update loop: started once at start-up, it runs for the life of the process.
//
// After a first wait of 3 s, each pass reads the settings row; while `auto_update` is on it checks
// the feed and installs what it finds. A check or install error is the pass's error: it is logged
// as "[AutoUpdate] {}" and the loop waits the next duration of the back-off list (update/
// update_pacing.hpp); otherwise it waits 900 s. Finding nothing newer, an install refused as
// already running, automatic updates off and a settings row that cannot be read are no errors. The
// setting is read anew each pass.
//
// `tick()` is one pass and answers the wait before the next; `run()` loops around it with an
// interruptible wait until `stop()`, which also abandons a transfer in flight. A pass that throws
// is logged and counts as a failed pass.
// Thread-safe: `stop()` from any thread, `tick()` from one thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/handle.hpp"
#include "update/update_pacing.hpp"

namespace holvanta {

class SelfUpdate;

class AutoUpdateLoop {
 public:
  static constexpr std::chrono::seconds kFirstWait{3};

  AutoUpdateLoop(AppHandle app, std::shared_ptr<SelfUpdate> self_update);
  ~AutoUpdateLoop();
  AutoUpdateLoop(const AutoUpdateLoop&) = delete;
  AutoUpdateLoop& operator=(const AutoUpdateLoop&) = delete;

  std::chrono::seconds tick();
  // Starts the loop on a thread of its own.
  void start();
  void stop();

 private:
  bool pass();
  void run();
  bool wait(std::chrono::seconds d);  // false once stopped

  AppHandle app_;
  std::shared_ptr<SelfUpdate> self_update_;
  update::UpdateBackoff backoff_;  // touched by the loop's thread only
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopped_ = false;  // guarded by mu_
  std::thread thread_;
};

}  // namespace holvanta
