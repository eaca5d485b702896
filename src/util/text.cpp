#include "util/text.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <functional>

namespace holvanta {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Walks the text code point by code point, with the bytes each took; an invalid byte yields U+FFFD
// and is skipped alone.
void each_code_point(std::string_view s, const std::function<void(char32_t, size_t)>& out) {
  size_t i = 0;
  while (i < s.size()) {
    if (const auto cp = code_point_at(s, i)) {
      out(cp->value, cp->size);
      i += cp->size;
    } else {
      out(kReplacement, 1);
      ++i;
    }
  }
}

locale_t utf8_locale() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return loc;
}

}  // namespace

std::optional<CodePoint> code_point_at(std::string_view s, size_t i) {
  if (i >= s.size()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    len = 1;
    cp = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1Fu;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0Fu;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07u;
    min = 0x10000;
  }
  if (len == 0 || i + len > s.size()) return std::nullopt;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (len > 1 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) return std::nullopt;
  return CodePoint{cp, len};
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t lower_code_point(char32_t c) {
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8_locale()));
}

bool is_letter(char32_t c) { return iswalpha_l(static_cast<wint_t>(c), utf8_locale()) != 0; }

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  each_code_point(text, [&](char32_t cp, size_t) { append_utf8(out, cp); });
  return out;
}

std::string utf8_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  each_code_point(text, [&](char32_t cp, size_t) { append_utf8(out, lower_code_point(cp)); });
  return out;
}

bool is_valid_utf8(std::string_view text) { return valid_utf8(text) == text; }

std::string_view trim_space(std::string_view text) {
  size_t pos = 0;
  size_t begin = 0;
  size_t end = 0;
  bool started = false;
  each_code_point(text, [&](char32_t cp, size_t len) {
    if (!is_white_space(cp)) {
      if (!started) begin = pos;
      started = true;
      end = pos + len;
    }
    pos += len;
  });
  return started ? text.substr(begin, end - begin) : std::string_view{};
}

bool has_space(std::string_view text) {
  bool found = false;
  each_code_point(text, [&](char32_t cp, size_t) { found = found || is_white_space(cp); });
  return found;
}

}  // namespace holvanta
