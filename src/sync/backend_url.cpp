#include "sync/backend_url.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "util/url.hpp"

namespace holvanta {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool is_ipv4_loopback(std::string_view host) {
  int parts = 0;
  size_t start = 0;
  int first = -1;
  while (start <= host.size()) {
    size_t dot = host.find('.', start);
    std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit)) return false;
    int v = std::stoi(std::string(part));
    if (v > 255) return false;
    if (parts == 0) first = v;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4 && first == 127;
}

Status invalid(std::string_view reason) { return fail("Invalid backend URL: " + std::string(reason)); }

}  // namespace

Status check_backend_url(std::string_view url) {
  auto parts = parse_url(url);
  if (!parts) return invalid(parts.error().message);
  if (parts->scheme != "https" && parts->scheme != "http") return invalid("the scheme must be https");
  if (parts->scheme == "https") return {};
  std::string h = lower(parts->host);
  if (h == "localhost" || h == "::1" || is_ipv4_loopback(h)) return {};
  return invalid("plain http is allowed only to a loopback host");
}

}  // namespace holvanta
