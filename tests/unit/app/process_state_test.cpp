#include <gtest/gtest.h>

#include "app/process_state.hpp"

namespace holvanta {
namespace {

TEST(PendingMinutes, TakeLeavesNoneAndRestoreNeverOverwritesANewerValue) {
  PendingMinutes m;
  EXPECT_FALSE(m.take());
  m.store(12);
  EXPECT_EQ(m.take(), 12);
  EXPECT_FALSE(m.peek());
  m.restore(12);
  EXPECT_EQ(m.peek(), 12);
  m.store(3);
  m.restore(12);
  EXPECT_EQ(m.take(), 3);
}

}  // namespace
}  // namespace holvanta
