// Checks of text that the child or the parent typed: Unicode white space at the ends, lengths in
// characters (Unicode scalar values, not bytes), and the e-mail rule of the feedback form.
//
// White space is Unicode's White_Space set: tab, line feed, vertical tab, form feed, carriage
// return, space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
// Text is read as UTF-8; a byte that does not form a valid sequence counts as one character and is
// never white space. Pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace holvanta {

bool is_unicode_space(char32_t c);
// The text without white space at either end.
std::string trim_unicode_space(std::string_view text);
// The number of characters.
size_t char_count(std::string_view text);
// "@" present with a non-empty part before the first one; the part after it non-empty, without
// another "@", holding a "." and not starting with one; the whole not ending with "."; no white
// space anywhere. The text is taken as it is (callers trim first).
bool plausible_email(std::string_view email);

}  // namespace holvanta
