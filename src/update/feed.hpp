// The update feed: one JSON document at the configured endpoint that names the newest release.
//
//   {
//     "version": "1.0.38",                         semantic version of the release (required)
//     "notes": "What changed",                     release notes (optional text)
//     "pub_date": "2025-06-01T09:30:00Z",          RFC 3339 date and time (optional)
//     "platforms": {                               one entry per platform (required)
//       "linux-x86_64": {
//         "url": "https://…/holvanta-1.0.38.tar.gz",  the archive (https only)
//         "signature": "untrusted comment: …\n…"      the archive's minisign signature file, as text
//       }
//     }
//   }
//
// `parse_feed` reads the document for one platform key and returns the release, or an error text
// that names what is wrong. It never throws. `format_release_date` writes a release date the way
// the interface shows it: "2025-06-01 9:30:00.0 +00:00:00".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace holvanta::update {

// The platform key this build installs from.
std::string_view current_target();

struct ReleaseDate {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  uint32_t nanosecond = 0;
  int offset_seconds = 0;  // east of UTC
};

struct FeedRelease {
  std::string version;
  std::optional<std::string> notes;
  std::optional<ReleaseDate> date;
  std::string archive_url;
  std::string signature;
};

Result<FeedRelease> parse_feed(std::string_view body, std::string_view target);

std::optional<ReleaseDate> parse_rfc3339(std::string_view text);
std::string format_release_date(const ReleaseDate& date);

}  // namespace holvanta::update
