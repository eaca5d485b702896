#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "util/error.hpp"

namespace holvanta {
namespace {

Result<int> number(bool ok) {
  if (!ok) return fail("no number", ErrorKind::Storage, 7);
  return 41;
}

Result<std::unique_ptr<int>> boxed(bool ok) {
  if (!ok) return fail("no box", ErrorKind::Io, 2);
  return std::make_unique<int>(1);
}

struct Sum {
  int total = 0;
};

// Declares, assigns into a member, takes a move-only value and an expression with a bare comma.
Result<int> add(bool first, bool second, bool third) {
  HV_ASSIGN(auto n, number(first));
  Sum sum;
  HV_ASSIGN(sum.total, number(true));
  HV_ASSIGN(std::unique_ptr<int> box, boxed(second));
  HV_CHECK(third ? Result<std::map<int, int>>(std::map<int, int>{}) : Result<std::map<int, int>>(fail("no map")));
  return n + sum.total + *box;
}

// Takes the value of a result the caller keeps.
Result<size_t> length_of(Result<std::string>& text) {
  HV_ASSIGN(std::string copy, text);
  return copy.size();
}

TEST(ErrorPropagation, PassesTheValueOnOrTheFirstErrorUnchanged) {
  EXPECT_EQ(add(true, true, true), Result<int>(83));
  EXPECT_EQ(add(false, false, false), Result<int>(fail("no number", ErrorKind::Storage, 7)));
  EXPECT_EQ(add(true, false, false), Result<int>(fail("no box", ErrorKind::Io, 2)));
  EXPECT_EQ(add(true, true, false), Result<int>(fail("no map")));
}

TEST(ErrorPropagation, LeavesAResultTheCallerHoldsAsItWas) {
  Result<std::string> text = std::string("kept");
  EXPECT_EQ(length_of(text), Result<size_t>(4));
  EXPECT_EQ(text, Result<std::string>(std::string("kept")));
  Result<std::string> failed = fail("gone", ErrorKind::Parse);
  EXPECT_EQ(length_of(failed), Result<size_t>(fail("gone", ErrorKind::Parse)));
  EXPECT_EQ(failed, Result<std::string>(fail("gone", ErrorKind::Parse)));
}

}  // namespace
}  // namespace holvanta
