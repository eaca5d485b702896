// The rules of the parent PIN and its lock-out, apart from the store and the clock.
//
// - A PIN is exactly six ASCII digits; anything else is refused when stored and never matches.
// - The fifth consecutive failed attempt locks further attempts for 30 s, each later failure for
//   twice as long up to the ninth (480 s); the tenth and every later one for 900 s.
// - A secret answer is compared after lower-casing by the Unicode rules and trimming white space.
// Pure functions; thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/clock.hpp"

namespace holvanta::pin_policy {

inline constexpr std::chrono::seconds kSessionLength{14400};
inline constexpr int kBcryptCost = 12;
inline constexpr uint32_t kFailuresBeforeLockout = 5;

bool is_valid_pin(std::string_view pin);

// How long the n-th consecutive failure locks further attempts; none below the fifth.
std::optional<std::chrono::seconds> lockout_after_failures(uint32_t n);

// The whole seconds left until `until` (fraction dropped), but at least 1.
int64_t whole_seconds_left(MonoTime until, MonoTime now);

// "pin_locked:{seconds}".
std::string pin_locked_text(int64_t seconds);

// Lower case (Unicode case mapping, Turkish dotted capital I and the final sigma included), then
// leading and trailing white space removed. Invalid UTF-8 bytes pass through unchanged.
std::string normalise_secret_answer(std::string_view answer);

}  // namespace holvanta::pin_policy
