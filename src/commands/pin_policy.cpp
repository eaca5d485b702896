#include "commands/pin_policy.hpp"

#include <fmt/core.h>

#include <vector>

#include "util/text.hpp"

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
    if (const auto cp = code_point_at(s, i)) {
      out.push_back({cp->value, false});
      i += cp->size;
    } else {
      out.push_back({static_cast<unsigned char>(s[i]), true});
      ++i;
    }
  }
  return out;
}

bool is_letter(const Unit& u) { return !u.raw && holvanta::is_letter(u.cp); }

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
      lowered.push_back({lower_code_point(u.cp), false});
    }
  }
  size_t begin = 0;
  size_t end = lowered.size();
  while (begin < end && !lowered[begin].raw && is_white_space(lowered[begin].cp)) ++begin;
  while (end > begin && !lowered[end - 1].raw && is_white_space(lowered[end - 1].cp)) --end;
  std::string out;
  out.reserve(answer.size());
  for (size_t i = begin; i < end; ++i) {
    if (lowered[i].raw)
      out += static_cast<char>(lowered[i].cp);
    else
      append_utf8(out, lowered[i].cp);
  }
  return out;
}

}  // namespace holvanta::pin_policy
