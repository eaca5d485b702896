// One reading of a URL's parts for everyone who needs them: the check of a backend URL and the
// realtime socket's address are made from the same parse, so a URL the check accepts is one the
// doorbell can reach. The scheme is compared without regard to letter case ("HTTPS://" is https).
//
// `parse_url`: "scheme://[userinfo@]host[:port][/path][?query][#fragment]". The host may be an IPv6
// address in brackets (kept with them in `authority`, without them in `host`). Errors (plain
// texts): "no scheme", "no host", "malformed host".
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace holvanta {

struct UrlParts {
  std::string scheme;     // lower-case
  std::string authority;  // host and port as written, without user info
  std::string host;       // as written, without brackets
  std::string port;       // empty when the URL names none
  std::string rest;       // from the first '/', '?' or '#' after the authority to the end
  bool has_userinfo = false;
};

Result<UrlParts> parse_url(std::string_view url);

}  // namespace holvanta
