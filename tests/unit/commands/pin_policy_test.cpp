#include "commands/pin_policy.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace holvanta::pin_policy {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(PinPolicy, OnlySixAsciiDigitsAreAPin) {
  for (const char* ok : {"000000", "123456", "999999"}) EXPECT_TRUE(is_valid_pin(ok)) << ok;
  for (const char* bad : {"", "12345", "1234567", "12345a", " 12345", "12345 ", "١٢٣٤٥٦",
                          "12\0"
                          "456"}) {
    EXPECT_FALSE(is_valid_pin(bad)) << bad;
  }
  EXPECT_FALSE(
      is_valid_pin(std::string_view("123\0"
                                    "56",
                                    6)));
}

TEST(PinPolicy, LockoutScheduleDoublesThenCaps) {
  const std::vector<std::pair<uint32_t, int64_t>> table = {
      {0, 0}, {1, 0}, {4, 0}, {5, 30}, {6, 60}, {7, 120}, {8, 240}, {9, 480}, {10, 900}, {11, 900}, {4294967295u, 900},
  };
  for (auto [n, secs] : table) {
    const auto got = lockout_after_failures(n);
    if (secs == 0)
      EXPECT_FALSE(got.has_value()) << n;
    else
      EXPECT_EQ(got, seconds(secs)) << n;
  }
}

TEST(PinPolicy, SecondsLeftDropFractionButNeverZero) {
  const MonoTime now{};
  EXPECT_EQ(whole_seconds_left(now + seconds(30), now), 30);
  EXPECT_EQ(whole_seconds_left(now + milliseconds(29999), now), 29);
  EXPECT_EQ(whole_seconds_left(now + milliseconds(999), now), 1);
  EXPECT_EQ(whole_seconds_left(now + milliseconds(1), now), 1);
  EXPECT_EQ(pin_locked_text(29), "pin_locked:29");
}

TEST(PinPolicy, SecretAnswerNormalisation) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"  Fluffy\t\n", "fluffy"},
      {"FLUFFY", "fluffy"},
      {"", ""},
      {"   ", ""},
      {"Ali Veli", "ali veli"},    // inner blanks kept
      {"\u00A0Çay\u3000", "çay"},  // Unicode spaces trimmed, Ç lower-cased
      {"ĞÜŞÖ", "ğüşö"},
      {"İstanbul", "i\u0307stanbul"},  // dotted capital I
      {"ΟΔΟΣ", "οδος"},                // final sigma
      {"ΣΑ", "σα"},
      {"ÄBC \xff", "äbc \xff"},  // stray byte kept
  };
  for (const auto& [in, out] : table) EXPECT_EQ(normalise_secret_answer(in), out) << in;
}

}  // namespace
}  // namespace holvanta::pin_policy
