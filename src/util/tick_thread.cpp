#include "util/tick_thread.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>

#include "util/log.hpp"

namespace holvanta {

std::string short_thread_name(const std::string& name) { return name.substr(0, 15); }

void name_this_thread(const std::string& name) { pthread_setname_np(pthread_self(), short_thread_name(name).c_str()); }

Result<std::unique_ptr<TickThread>> TickThread::start(Options options, std::function<void()> pass) {
  const auto period = options.period;
  return start_paced(std::move(options), [pass = std::move(pass), period] {
    pass();
    return period;
  });
}

Result<std::unique_ptr<TickThread>> TickThread::start_paced(Options options,
                                                            std::function<std::chrono::nanoseconds()> pass) {
  std::unique_ptr<TickThread> t(new TickThread(std::move(options), std::move(pass)));
  try {
    t->thread_ = std::thread([raw = t.get()] { raw->run(); });
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return t;
}

TickThread::TickThread(Options options, std::function<std::chrono::nanoseconds()> pass)
    : options_(std::move(options)), pass_(std::move(pass)) {}

TickThread::~TickThread() { stop(); }

void TickThread::stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

uint64_t TickThread::passes() const {
  std::lock_guard lock(mu_);
  return passes_;
}

void TickThread::run() {
  name_this_thread(options_.name);
  std::chrono::nanoseconds wait = options_.period;
  for (;;) {
    {
      std::unique_lock lock(mu_);
      // A spurious or early wake-up waits out the rest of the period.
      if (cv_.wait_for(lock, wait, [this] { return stopping_; })) return;
    }
    wait = options_.period;
    try {
      wait = pass_();
    } catch (const std::exception& e) {
      log::error(options_.target, "{} pass failed: {}", options_.tag, e.what());
    } catch (...) {
      log::error(options_.target, "{} pass failed: unknown exception", options_.tag);
    }
    std::lock_guard lock(mu_);
    ++passes_;
  }
}

}  // namespace holvanta
