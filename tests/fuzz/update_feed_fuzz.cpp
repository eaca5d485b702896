// Whatever the update endpoint answers, the feed reader returns a release or an error text and
// never crashes; a release it accepts names an https archive and a signature, and its date, when
// it has one, is written back without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/feed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto release = holvanta::update::parse_feed(text, holvanta::update::current_target());
  if (release) {
    if (release->version.empty() || release->signature.empty()) std::abort();
    if (!release->archive_url.starts_with("https://")) std::abort();
    if (release->date) (void)holvanta::update::format_release_date(*release->date);
  }
  if (auto date = holvanta::update::parse_rfc3339(text)) (void)holvanta::update::format_release_date(*date);
  return 0;
}
