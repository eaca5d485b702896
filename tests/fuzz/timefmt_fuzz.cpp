// The time and date readers take any text: an error or a time, never a crash, and a time read back
// from its own UTC text is the same instant.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/timefmt.hpp"

namespace tf = holvanta::timefmt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto t = tf::parse_rfc3339(text)) {
    auto again = tf::parse_rfc3339(tf::to_rfc3339_z(*t));
    if (!again || *again != *t) std::abort();
    (void)tf::local_date(*t);
  }
  if (auto t = tf::parse_sqlite_utc(text)) {
    auto again = tf::parse_sqlite_utc(tf::to_sqlite_utc(*t));
    if (!again || std::chrono::floor<std::chrono::seconds>(*again) != std::chrono::floor<std::chrono::seconds>(*t))
      std::abort();
  }
  if (auto d = tf::parse_date(text)) {
    (void)tf::start_of_local_day(text);
    (void)tf::add_days(text, 1);
  }
  return 0;
}
