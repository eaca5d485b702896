#include <gtest/gtest.h>

#include "util/text.hpp"

namespace holvanta {
namespace {

TEST(Utf8Text, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain and multi-byte text stays", "Caf\xC3\xA9 \xF0\x9F\x98\x80", "Caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a lone continuation byte", "a\x80z", "a" + r + "z"},
      {"a cut-off sequence at the end", "ab\xE2\x82", "ab" + r + r},
      {"an overlong slash", "\xC0\xAF", r + r},
      {"a surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"Latin-1 bytes", "\xE9t\xE9", r + "t" + r},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.in), c.want) << c.name;
}

TEST(Utf8Text, LowerCasesBeyondAscii) {
  EXPECT_EQ(utf8_lower("Safari \xC3\x89"
                       "diteur \xCE\xA3"),
            "safari \xC3\xA9"
            "diteur \xCF\x83");
  EXPECT_EQ(utf8_lower("A\xFF"), "a\xEF\xBF\xBD");
}

TEST(Utf8Text, UnicodeWhiteSpaceIsTrimmedAndFound) {
  EXPECT_EQ(trim_space("\xE3\x80\x80 a b\t\xC2\xA0"), "a b");
  EXPECT_EQ(trim_space("\xFF x \xFF"), "\xFF x \xFF");  // an invalid byte is no white space
  EXPECT_EQ(trim_space(" \xE2\x80\x83 "), "");
  EXPECT_TRUE(
      has_space("a\xE2\x80\x83"
                "b"));
  EXPECT_FALSE(has_space("ab\xFF"));
  EXPECT_TRUE(is_valid_utf8("Caf\xC3\xA9"));
  EXPECT_FALSE(is_valid_utf8("Caf\xE9"));
}

}  // namespace
}  // namespace holvanta
