// A named background thread that runs one pass (a watcher's `tick()`) over and over: it waits the
// period, runs the pass, and starts again, so the period is the wait plus the pass's own duration and
// there is no catching up.
//
// - `start_paced` takes a pass that answers the wait before the next pass itself, for a watcher
//   that can rest longer while it has nothing to watch; a pass that throws waits the period.
// - The wait is interruptible: `stop()` wakes it and joins the thread; a pass under way finishes
//   first. The destructor stops.
// - Each pass runs behind a barrier: whatever it throws is logged at error level under `target` as
//   "{tag} pass failed: {}" and the loop goes on.
// - The operating system's thread name is `name`, cut to 15 bytes where it is longer (the system's
//   limit); `start` fails with the system's description when the thread cannot be created.
// Thread-safe: `stop` may be called from any thread, more than once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "util/error.hpp"

namespace holvanta {

class TickThread {
 public:
  struct Options {
    std::string name;
    std::chrono::nanoseconds period{std::chrono::seconds(1)};
    std::string target;  // log target of the barrier's line
    std::string tag;     // e.g. "[SessionGuard]"
  };

  static Result<std::unique_ptr<TickThread>> start(Options options, std::function<void()> pass);
  static Result<std::unique_ptr<TickThread>> start_paced(Options options,
                                                         std::function<std::chrono::nanoseconds()> pass);

  ~TickThread();
  TickThread(const TickThread&) = delete;
  TickThread& operator=(const TickThread&) = delete;

  void stop();
  // Passes completed so far.
  uint64_t passes() const;

 private:
  TickThread(Options options, std::function<std::chrono::nanoseconds()> pass);
  void run();

  Options options_;
  std::function<std::chrono::nanoseconds()> pass_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;  // guarded by mu_
  uint64_t passes_ = 0;    // guarded by mu_
  std::thread thread_;
};

// The name as the system will keep it: at most 15 bytes.
std::string short_thread_name(const std::string& name);

// Names the calling thread (shortened as above), so that its wake-ups can be told from the web
// engine's threads beside it in the process.
void name_this_thread(const std::string& name);

}  // namespace holvanta
