#include "util/runtime.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

struct Runtime::Impl {
  Impl(unsigned workers, unsigned blocking) : pool(workers), blocking_pool(blocking) {}
  boost::asio::thread_pool pool;
  boost::asio::thread_pool blocking_pool;
  std::atomic<bool> stopped{false};
  std::mutex mu;
  std::condition_variable cv;
  long pending = 0;  // guarded by mu

  void run(boost::asio::thread_pool& where, std::function<void()> task) {
    if (stopped.load()) return;
    {
      std::lock_guard lock(mu);
      ++pending;
    }
    boost::asio::post(where, [this, task = std::move(task)] {
      try {
        task();
      } catch (const std::exception& e) {
        log::error(log_target::kLib, "task failed: {}", e.what());
      } catch (...) {
        log::error(log_target::kLib, "task failed");
      }
      std::lock_guard lock(mu);
      if (--pending == 0) cv.notify_all();
    });
  }
};

Runtime::Runtime(unsigned workers, unsigned blocking) : impl_(std::make_unique<Impl>(workers, blocking)) {}

Runtime::~Runtime() { shutdown(); }

std::shared_ptr<Runtime> Runtime::inline_for_tests() {
  auto rt = std::make_shared<Runtime>(1, 1);
  rt->inline_ = true;
  return rt;
}

void Runtime::spawn(std::function<void()> task) {
  if (inline_) {
    task();
    return;
  }
  impl_->run(impl_->pool, std::move(task));
}

void Runtime::spawn_blocking(std::function<void()> task) {
  if (inline_) {
    task();
    return;
  }
  impl_->run(impl_->blocking_pool, std::move(task));
}

void Runtime::drain() {
  std::unique_lock lock(impl_->mu);
  impl_->cv.wait(lock, [&] { return impl_->pending == 0; });
}

void Runtime::shutdown() {
  if (!impl_ || impl_->stopped.exchange(true)) return;
  impl_->pool.join();
  impl_->blocking_pool.join();
}

}  // namespace holvanta
