// Text that comes from outside (names the operating system gives, replies) as valid UTF-8.
//
// - `valid_utf8`: the text with every byte that does not start or continue a valid UTF-8 sequence
//   (overlong forms, surrogates and values beyond U+10FFFF included) replaced by U+FFFD.
// - `utf8_lower`: the lower-case form of each code point (Unicode's simple case mapping), after
//   the same replacement; independent of the process's locale settings.
// - `is_valid_utf8`: whether the text is valid UTF-8 as it stands.
// - `trim_space` / `has_space`: Unicode white space (the White_Space characters) cut from both
//   ends / found anywhere.
// - For walks of their own: `code_point_at` decodes one code point (none where the byte there
//   starts no valid sequence, by the same rules as `valid_utf8`), `append_utf8` encodes one, and
//   `is_white_space`, `lower_code_point` and `is_letter` classify and map one by the rules above.
// Pure and thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace holvanta {

std::string valid_utf8(std::string_view text);
std::string utf8_lower(std::string_view text);
bool is_valid_utf8(std::string_view text);
std::string_view trim_space(std::string_view text);
bool has_space(std::string_view text);

struct CodePoint {
  char32_t value = 0;
  size_t size = 0;  // bytes of its UTF-8 form
};
std::optional<CodePoint> code_point_at(std::string_view text, size_t at);
void append_utf8(std::string& out, char32_t cp);
bool is_white_space(char32_t c);
char32_t lower_code_point(char32_t c);
bool is_letter(char32_t c);

}  // namespace holvanta
