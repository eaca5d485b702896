#include "config/csp.hpp"

#include <algorithm>

namespace holvanta {

std::string ContentSecurityPolicy::to_header() const {
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

ContentSecurityPolicy ContentSecurityPolicy::with_script_sources(std::span<const std::string_view> extra) const {
  ContentSecurityPolicy copy = *this;
  auto it = std::find_if(copy.directives.begin(), copy.directives.end(),
                         [](const CspDirective& d) { return d.name == "script-src"; });
  if (it == copy.directives.end()) {
    copy.directives.push_back({"script-src", {}});
    it = std::prev(copy.directives.end());
  }
  for (auto s : extra) it->sources.emplace_back(s);
  return copy;
}

}  // namespace holvanta
