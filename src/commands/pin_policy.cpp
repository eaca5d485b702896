#include "commands/pin_policy.hpp"

#include <fmt/core.h>
#include <locale.h>
#include <wctype.h>

#include <vector>

namespace holvanta::pin_policy {

bool is_valid_pin(std::string_view pin) {
  if (pin.size() != 6) return false;
  for (char c : pin) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::chrono::seconds> lockout_after_failures(uint32_t n) {
  if (n < kFailuresBeforeLockout) return std::nullopt;
  if (n >= 10) return std::chrono::seconds(900);
  return std::chrono::seconds(30LL << (n - kFailuresBeforeLockout));
}

int64_t whole_seconds_left(MonoTime until, MonoTime now) {
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(until - now).count();
  return left < 1 ? 1 : left;
}

std::string pin_locked_text(int64_t seconds) { return fmt::format("pin_locked:{}", seconds); }

namespace {

// One decoded unit: a code point, or a stray byte kept as it was.
struct Unit {
  char32_t cp = 0;
  bool raw = false;
};

std::vector<Unit> decode(std::string_view s) {
  std::vector<Unit> out;
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
      len = 1;
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      len = 2;
      cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3;
      cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4;
      cp = b0 & 0x07;
    }
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (!ok || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back({b0, true});
      ++i;
      continue;
    }
    out.push_back({cp, false});
    i += len;
  }
  return out;
}

void encode(char32_t cp, std::string& out) {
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
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

locale_t utf8_locale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

char32_t simple_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  const locale_t loc = utf8_locale();
  if (!loc) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

bool is_letter(const Unit& u) {
  if (u.raw) return false;
  if (u.cp < 0x80) return (u.cp >= 'A' && u.cp <= 'Z') || (u.cp >= 'a' && u.cp <= 'z');
  const locale_t loc = utf8_locale();
  return loc && iswalpha_l(static_cast<wint_t>(u.cp), loc);
}

}  // namespace

std::string normalise_secret_answer(std::string_view answer) {
  const auto units = decode(answer);
  std::vector<Unit> lowered;
  lowered.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const Unit& u = units[i];
    if (u.raw) {
      lowered.push_back(u);
    } else if (u.cp == 0x0130) {
      // Capital I with dot above lower-cases to i followed by a combining dot.
      lowered.push_back({U'i', false});
      lowered.push_back({0x0307, false});
    } else if (u.cp == 0x03A3) {
      const bool after_letter = i > 0 && is_letter(units[i - 1]);
      const bool before_letter = i + 1 < units.size() && is_letter(units[i + 1]);
      lowered.push_back({(after_letter && !before_letter) ? char32_t{0x03C2} : char32_t{0x03C3}, false});
    } else {
      lowered.push_back({simple_lower(u.cp), false});
    }
  }
  size_t begin = 0;
  size_t end = lowered.size();
  while (begin < end && !lowered[begin].raw && is_white_space(lowered[begin].cp)) ++begin;
  while (end > begin && !lowered[end - 1].raw && is_white_space(lowered[end - 1].cp)) --end;
  std::string out;
  out.reserve(answer.size());
  for (size_t i = begin; i < end; ++i) {
    if (lowered[i].raw) out += static_cast<char>(lowered[i].cp);
    else encode(lowered[i].cp, out);
  }
  return out;
}

}  // namespace holvanta::pin_policy
