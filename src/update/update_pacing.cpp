#include "update/update_pacing.hpp"

#include <algorithm>

namespace holvanta::update {

std::chrono::seconds UpdateBackoff::after_pass(bool failed) {
  if (!failed) return kPassWait;
  if (errors_used_ < kErrorWaits.size()) return kErrorWaits[errors_used_++];
  return kPassWait;
}

std::optional<ProgressReport> ProgressThrottle::on_chunk(uint64_t length, std::optional<uint64_t> total, MonoTime now) {
  downloaded_ += length;
  if (now - last_report_ < kInterval) return std::nullopt;
  last_report_ = now;
  ProgressReport r{downloaded_, total, std::nullopt};
  if (total && *total > 0) r.fraction = std::min(static_cast<double>(downloaded_) / static_cast<double>(*total), 1.0);
  return r;
}

}  // namespace holvanta::update
