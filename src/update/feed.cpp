#include "update/feed.hpp"

#include <fmt/core.h>

#include <charconv>

#include "update/semver.hpp"
#include "util/json.hpp"

namespace holvanta::update {
namespace {

std::unexpected<Error> feed_error(std::string_view what) {
  return fail(fmt::format("invalid update feed: {}", what), ErrorKind::Parse);
}

std::optional<unsigned> digits(std::string_view s, size_t at, size_t n) {
  if (at + n > s.size()) return std::nullopt;
  unsigned v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return v;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(int y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::string_view current_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

std::optional<ReleaseDate> parse_rfc3339(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
  auto y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
  auto h = digits(s, 11, 2), mi = digits(s, 14, 2), se = digits(s, 17, 2);
  if (!y || !mo || !d || !h || !mi || !se || s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':')
    return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  ReleaseDate r;
  r.year = static_cast<int>(*y);
  r.month = *mo;
  r.day = *d;
  r.hour = *h;
  r.minute = *mi;
  r.second = *se;
  if (r.month < 1 || r.month > 12 || r.day < 1 || r.day > days_in_month(r.year, r.month) || r.hour > 23 ||
      r.minute > 59 || r.second > 59)
    return std::nullopt;
  size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    size_t start = ++at;
    uint32_t scale = 100'000'000;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      r.nanosecond += static_cast<uint32_t>(s[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == start || at - start > 9) return std::nullopt;
  }
  if (at >= s.size()) return std::nullopt;
  if (s[at] == 'Z' || s[at] == 'z') {
    ++at;
  } else if (s[at] == '+' || s[at] == '-') {
    auto oh = digits(s, at + 1, 2), om = digits(s, at + 4, 2);
    if (!oh || !om || s[at + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    int off = static_cast<int>(*oh * 3600 + *om * 60);
    r.offset_seconds = s[at] == '-' ? -off : off;
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  return r;
}

std::string format_release_date(const ReleaseDate& d) {
  std::string fraction = fmt::format("{:09}", d.nanosecond);
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  int off = d.offset_seconds < 0 ? -d.offset_seconds : d.offset_seconds;
  return fmt::format("{:04}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:{:02}", d.year, d.month, d.day, d.hour,
                     d.minute, d.second, fraction, d.offset_seconds < 0 ? '-' : '+', off / 3600, off % 3600 / 60,
                     off % 60);
}

Result<FeedRelease> parse_feed(std::string_view body, std::string_view target) {
  Json doc = Json::parse(body, nullptr, false);
  if (doc.is_discarded()) return feed_error("not JSON");
  if (!doc.is_object()) return feed_error("not an object");
  FeedRelease r;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return feed_error("missing `version`");
  r.version = version->get<std::string>();
  if (!parse_semver(r.version)) return feed_error(fmt::format("`{}` is not a semantic version", r.version));

  if (auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
    if (!notes->is_string()) return feed_error("`notes` is not text");
    r.notes = notes->get<std::string>();
  }
  if (auto date = doc.find("pub_date"); date != doc.end() && !date->is_null()) {
    if (!date->is_string()) return feed_error("`pub_date` is not text");
    r.date = parse_rfc3339(date->get<std::string>());
    if (!r.date) return feed_error("`pub_date` is not an RFC 3339 date and time");
  }

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return feed_error("missing `platforms`");
  auto entry = platforms->find(std::string(target));
  if (entry == platforms->end() || !entry->is_object())
    return feed_error(fmt::format("no release for platform `{}`", target));
  auto url = entry->find("url");
  if (url == entry->end() || !url->is_string()) return feed_error("missing `url`");
  r.archive_url = url->get<std::string>();
  if (r.archive_url.rfind("https://", 0) != 0) return feed_error("the archive URL is not https");
  auto signature = entry->find("signature");
  if (signature == entry->end() || !signature->is_string() || signature->get<std::string>().empty())
    return feed_error("missing `signature`");
  r.signature = signature->get<std::string>();
  return r;
}

}  // namespace holvanta::update
