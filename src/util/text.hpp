// Text that comes from outside (names the operating system gives, replies) as valid UTF-8.
//
// - `valid_utf8`: the text with every byte that does not start or continue a valid UTF-8 sequence
//   (overlong forms, surrogates and values beyond U+10FFFF included) replaced by U+FFFD.
// - `utf8_lower`: the lower-case form of each code point (Unicode's simple case mapping), after
//   the same replacement; independent of the process's locale settings.
// - `is_valid_utf8`: whether the text is valid UTF-8 as it stands.
// - `trim_space` / `has_space`: Unicode white space (the White_Space characters) cut from both
//   ends / found anywhere.
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace holvanta {

std::string valid_utf8(std::string_view text);
std::string utf8_lower(std::string_view text);
bool is_valid_utf8(std::string_view text);
std::string_view trim_space(std::string_view text);
bool has_space(std::string_view text);

}  // namespace holvanta
