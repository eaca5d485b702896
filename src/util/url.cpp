#include "util/url.hpp"

namespace holvanta {
namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

Result<UrlParts> parse_url(std::string_view url) {
  UrlParts u;
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return fail("no scheme", ErrorKind::Parse);
  u.scheme = ascii_lower(url.substr(0, sep));
  std::string_view after = url.substr(sep + 3);
  auto end = after.find_first_of("/?#");
  std::string_view authority = after.substr(0, end);
  u.rest = end == std::string_view::npos ? std::string() : std::string(after.substr(end));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    u.has_userinfo = true;
    authority = authority.substr(at + 1);
  }
  u.authority = std::string(authority);
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("malformed host", ErrorKind::Parse);
    u.host = std::string(authority.substr(1, close - 1));
    std::string_view tail = authority.substr(close + 1);
    if (!tail.empty()) {
      if (tail.front() != ':') return fail("malformed host", ErrorKind::Parse);
      u.port = std::string(tail.substr(1));
    }
  } else {
    auto colon = authority.find(':');
    u.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) u.port = std::string(authority.substr(colon + 1));
  }
  if (u.host.empty()) return fail("no host", ErrorKind::Parse);
  return u;
}

}  // namespace holvanta
