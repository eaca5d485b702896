#include "app/process_state.hpp"

#include <utility>

namespace holvanta {

void PendingMinutes::store(int64_t minutes) {
  std::lock_guard lock(mu_);
  minutes_ = minutes;
}

std::optional<int64_t> PendingMinutes::take() {
  std::lock_guard lock(mu_);
  return std::exchange(minutes_, std::nullopt);
}

void PendingMinutes::restore(int64_t minutes) {
  std::lock_guard lock(mu_);
  if (!minutes_) minutes_ = minutes;
}

std::optional<int64_t> PendingMinutes::peek() const {
  std::lock_guard lock(mu_);
  return minutes_;
}

}  // namespace holvanta
