#include "util/ids.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace holvanta;

TEST(Ids, UuidsAreVersion4LowerCaseAndDistinct) {
  std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string id = new_uuid_v4();
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Ids, Sha256MatchesKnownVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Bcrypt, HashesVerifyAndRejectTheWrongSecret) {
  auto hash = bcrypt_hash("123456", 4);
  ASSERT_TRUE(hash.has_value()) << hash.error().message;
  EXPECT_EQ(hash->substr(0, 7), "$2b$04$");
  EXPECT_EQ(hash->size(), 60u);
  EXPECT_EQ(bcrypt_verify("123456", *hash), true);
  EXPECT_EQ(bcrypt_verify("123457", *hash), false);
  // Fresh salt each time.
  EXPECT_NE(*bcrypt_hash("123456", 4), *hash);
}

TEST(Bcrypt, DefaultCostIsTwelve) {
  auto hash = bcrypt_hash("654321");
  ASSERT_TRUE(hash.has_value());
  EXPECT_EQ(hash->substr(0, 7), "$2b$12$");
}

TEST(Bcrypt, VerifiesAKnownHashFromAnotherImplementation) {
  // A published test vector of the bcrypt algorithm.
  const char* known = "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
  EXPECT_EQ(bcrypt_verify("U*U", known), true);
  EXPECT_EQ(bcrypt_verify("U*V", known), false);
}

TEST(Bcrypt, UnparsableHashIsAnErrorNotAMismatch) {
  for (const char* bad : {"", "plain", "$2b$12$short", "$1$abcdefgh$0123456789012345678901"}) {
    auto r = bcrypt_verify("123456", bad);
    EXPECT_FALSE(r.has_value()) << bad;
  }
}
