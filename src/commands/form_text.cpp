#include "commands/form_text.hpp"

namespace holvanta {
namespace {

// Decodes the character at `i` and moves `i` past it. An invalid byte is consumed alone and
// decodes to U+FFFD, which is not white space.
char32_t next_char(std::string_view s, size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return U'\uFFFD';
  }
  char32_t c = len == 1 ? lead : lead & (0x7Fu >> len);
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return U'\uFFFD';
    }
    c = (c << 6) | (b & 0x3Fu);
  }
  i += len;
  return c;
}

}  // namespace

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_unicode_space(std::string_view text) {
  size_t begin = text.size();
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    if (!is_unicode_space(next_char(text, i))) {
      if (begin == text.size()) begin = at;
      end = i;
    }
  }
  if (begin >= end) return {};
  return std::string(text.substr(begin, end - begin));
}

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) next_char(text, i);
  return n;
}

bool plausible_email(std::string_view email) {
  const size_t at = email.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view domain = email.substr(at + 1);
  if (domain.empty() || domain.find('@') != std::string_view::npos) return false;
  if (domain.find('.') == std::string_view::npos || domain.front() == '.') return false;
  if (email.back() == '.') return false;
  for (size_t i = 0; i < email.size();)
    if (is_unicode_space(next_char(email, i))) return false;
  return true;
}

}  // namespace holvanta
