#include "core/sync_signal.hpp"

#include <fmt/core.h>

namespace holvanta {

void SyncSignal::raise(uint32_t bits) {
  pending.fetch_or(bits, std::memory_order_seq_cst);
  notify();
}

uint32_t SyncSignal::take() { return pending.exchange(0, std::memory_order_seq_cst); }

void SyncSignal::notify() {
  {
    std::lock_guard lock(mu_);
    permit_ = true;
  }
  cv_.notify_one();
}

bool SyncSignal::wait_for(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mu_);
  if (timeout.count() < 0) timeout = std::chrono::nanoseconds(0);
  bool woke = cv_.wait_for(lock, timeout, [&] { return permit_; });
  permit_ = false;
  return woke;
}

void nudge_sync(SyncSignal& signal) { signal.raise(JOB_NUDGE); }

std::string format_job_bits(uint32_t bits) { return fmt::format("{:#05x}", bits); }

}  // namespace holvanta
