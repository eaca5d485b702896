// A content-security policy as an ordered list of directives.
//
// The order of directives and of sources is kept as written, so the header text is stable. Values
// are plain data; safe to share between threads once built.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace holvanta {

struct CspDirective {
  std::string name;                  // "script-src"
  std::vector<std::string> sources;  // "'self'", "data:", "'sha256-…'"
};

struct ContentSecurityPolicy {
  std::vector<CspDirective> directives;

  // "default-src 'self'; script-src 'self'; …"
  std::string to_header() const;

  // A copy whose script-src ends with `extra` (after its own sources); a policy without script-src
  // gets one. Nothing else changes: style-src in particular is left as written, so its
  // 'unsafe-inline' stays in force.
  ContentSecurityPolicy with_script_sources(std::span<const std::string_view> extra) const;
};

}  // namespace holvanta
