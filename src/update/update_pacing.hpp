// The timing rules of the self-update flow, as values in and values out.
//
// `UpdateBackoff`: the waits of the automatic-update loop. Each failed pass takes the next of 20, 60,
// 180 and 300 seconds, over the whole life of the process (a success does not restore them); once
// they are used up a failed pass waits 900 seconds, as every successful pass does.
//
// `ProgressThrottle`: the progress of one download. Every chunk adds to the running sum; a report
// goes out at most every 250 ms of monotonic time, the first chunk at once. A report carries the
// fraction for the notice window only when the total is known and not zero (at most 1).
//
// Neither is thread-safe: each belongs to one loop or one install.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "util/clock.hpp"

namespace holvanta::update {

class UpdateBackoff {
 public:
  static constexpr std::array<std::chrono::seconds, 4> kErrorWaits{
      std::chrono::seconds(20), std::chrono::seconds(60), std::chrono::seconds(180), std::chrono::seconds(300)};
  static constexpr std::chrono::seconds kPassWait{900};

  std::chrono::seconds after_pass(bool failed);

 private:
  size_t errors_used_ = 0;
};

struct ProgressReport {
  uint64_t downloaded = 0;
  std::optional<uint64_t> total;
  std::optional<double> fraction;
};

class ProgressThrottle {
 public:
  static constexpr std::chrono::milliseconds kInterval{250};

  explicit ProgressThrottle(MonoTime start) : last_report_(start - kInterval) {}
  std::optional<ProgressReport> on_chunk(uint64_t length, std::optional<uint64_t> total, MonoTime now);
  uint64_t downloaded() const { return downloaded_; }

 private:
  uint64_t downloaded_ = 0;
  MonoTime last_report_;
};

}  // namespace holvanta::update
