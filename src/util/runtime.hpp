// The async runtime: a pool of worker threads for tasks and a separate pool for blocking work.
//
// `spawn` runs a task on a worker; tasks may overlap. `spawn_blocking` is for work that blocks for
// long (enumerating installed applications), so it never starves the workers. `shutdown` stops
// taking work, lets running tasks end and joins the threads; tasks queued after it are dropped.
// Thread-safe. Tests either use a real Runtime or an inline one that runs tasks on the caller's
// thread (`Runtime::inline_for_tests`).
#pragma once

#include <functional>
#include <memory>

namespace holvanta {

class Runtime {
 public:
  explicit Runtime(unsigned workers = 4, unsigned blocking = 2);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  static std::shared_ptr<Runtime> inline_for_tests();

  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> task);
  void shutdown();
  // Waits until every task queued so far has run (tests).
  void drain();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool inline_ = false;
};

}  // namespace holvanta
