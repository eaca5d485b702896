// Version order, the feed document and minisign signatures, each from a table of cases.
#include <gtest/gtest.h>

#include "update/feed.hpp"
#include "update/minisign.hpp"
#include "update/semver.hpp"
#include "update_fixture/update_fixture.hpp"

namespace holvanta::update {
namespace {

using holvanta::testing::SigningKey;

TEST(SemVer, OnlyAStrictlyHigherPrecedenceIsNewer) {
  struct Case {
    const char* candidate;
    const char* running;
    bool newer;
  };
  const Case cases[] = {
      {"1.0.38", "1.0.37", true},
      {"1.0.37", "1.0.37", false},
      {"1.0.36", "1.0.37", false},
      {"1.0.10", "1.0.9", true},  // numbers, not text
      {"1.1.0", "1.0.99", true},
      {"2.0.0", "1.99.99", true},
      {"1.0.38-rc.1", "1.0.37", true},
      {"1.0.37-rc.1", "1.0.37", false},  // a pre-release comes before its release
      {"1.0.37", "1.0.37-rc.1", true},
      {"1.0.37+build.7", "1.0.37", false},  // build metadata never counts
      {"1.0.38-alpha.10", "1.0.38-alpha.9", true},
      {"1.0.38-alpha.beta", "1.0.38-alpha.1", true},  // text identifiers after numeric ones
      {"1.0.38-alpha", "1.0.38-alpha.1", false},      // fewer identifiers come first
      {"v1.0.38", "1.0.37", false},                   // not a semantic version
      {"1.0", "1.0.37", false},
      {"01.0.38", "1.0.37", false},
      {"1.0.38-01", "1.0.37", false},
      {"1.0.38 ", "1.0.37", false},
      {"", "1.0.37", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_strictly_newer(c.candidate, c.running), c.newer) << c.candidate << " vs " << c.running;
}

TEST(Feed, ReadsTheReleaseOfItsPlatform) {
  auto feed = parse_feed(R"({"version":"1.0.38","notes":"Fixes","pub_date":"2025-06-01T09:30:00Z",
    "platforms":{"other-arch":{"url":"https://x/o","signature":"s"},
                 "linux-x86_64":{"url":"https://h/a.tar.gz","signature":"sig text"}}})",
                         "linux-x86_64");
  ASSERT_TRUE(feed) << feed.error().message;
  EXPECT_EQ(feed->version, "1.0.38");
  EXPECT_EQ(feed->notes, "Fixes");
  EXPECT_EQ(feed->archive_url, "https://h/a.tar.gz");
  EXPECT_EQ(feed->signature, "sig text");
  ASSERT_TRUE(feed->date);
  EXPECT_EQ(format_release_date(*feed->date), "2025-06-01 9:30:00.0 +00:00:00");
}

TEST(Feed, RefusesWhatItCannotInstallSafely) {
  struct Case {
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"not json", "not JSON"},
      {R"([1])", "not an object"},
      {R"({"platforms":{}})", "missing `version`"},
      {R"({"version":"latest","platforms":{}})", "not a semantic version"},
      {R"({"version":"1.0.38"})", "missing `platforms`"},
      {R"({"version":"1.0.38","platforms":{"other":{}}})", "no release for platform `linux-x86_64`"},
      {R"({"version":"1.0.38","platforms":{"linux-x86_64":{"signature":"s"}}})", "missing `url`"},
      {R"({"version":"1.0.38","platforms":{"linux-x86_64":{"url":"http://h/a","signature":"s"}}})", "not https"},
      {R"({"version":"1.0.38","platforms":{"linux-x86_64":{"url":"https://h/a"}}})", "missing `signature`"},
      {R"({"version":"1.0.38","platforms":{"linux-x86_64":{"url":"https://h/a","signature":""}}})",
       "missing `signature`"},
      {R"({"version":"1.0.38","notes":5,"platforms":{}})", "`notes` is not text"},
      {R"({"version":"1.0.38","pub_date":"yesterday","platforms":{}})", "`pub_date`"},
  };
  for (const auto& c : cases) {
    auto feed = parse_feed(c.body, "linux-x86_64");
    ASSERT_FALSE(feed) << c.body;
    EXPECT_NE(feed.error().message.find(c.error), std::string::npos) << c.body << " -> " << feed.error().message;
  }
}

TEST(Feed, FormatsReleaseDatesAsTheInterfaceShowsThem) {
  struct Case {
    const char* rfc3339;
    const char* shown;  // nullptr: refused
  };
  const Case cases[] = {
      {"2025-06-01T09:30:00Z", "2025-06-01 9:30:00.0 +00:00:00"},
      {"2025-06-01T21:05:07.250+03:00", "2025-06-01 21:05:07.25 +03:00:00"},
      {"2024-02-29T00:00:00.000000001-05:30", "2024-02-29 0:00:00.000000001 -05:30:00"},
      {"2025-02-29T00:00:00Z", nullptr},
      {"2025-06-01T24:00:00Z", nullptr},
      {"2025-06-01T09:30:00", nullptr},
      {"2025-06-01T09:30:00Zjunk", nullptr},
  };
  for (const auto& c : cases) {
    auto date = parse_rfc3339(c.rfc3339);
    if (!c.shown) {
      EXPECT_FALSE(date) << c.rfc3339;
      continue;
    }
    ASSERT_TRUE(date) << c.rfc3339;
    EXPECT_EQ(format_release_date(*date), c.shown);
  }
}

class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_ = new SigningKey();
    other_ = new SigningKey();
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_;
  }
  static inline SigningKey* key_ = nullptr;
  static inline SigningKey* other_ = nullptr;
};

TEST_F(Minisign, ReadsTheKeyInEachOfItsForms) {
  std::string file = key_->public_key_file();
  std::string line = file.substr(file.find('\n') + 1);
  auto from_file = parse_minisign_key(file);
  auto from_b64 = parse_minisign_key(key_->public_key_base64());
  auto from_line = parse_minisign_key(line);
  ASSERT_TRUE(from_file && from_b64 && from_line);
  EXPECT_EQ(from_file->public_key, from_b64->public_key);
  EXPECT_EQ(from_file->key_id, from_line->key_id);
  EXPECT_EQ(key_->public_key_base64().size(), 152u);
  for (const char* bad : {"", "RWQ", "untrusted comment: x\nnot base64!", "aGVsbG8="})
    EXPECT_FALSE(parse_minisign_key(bad)) << bad;
}

TEST_F(Minisign, VerifiesBothSignatureFormsAndRefusesAnyChange) {
  const std::string message = "the archive bytes\n";
  auto key = parse_minisign_key(key_->public_key_file());
  ASSERT_TRUE(key);
  for (bool legacy : {false, true}) {
    auto sig = parse_minisign_signature(key_->sign(message, holvanta::testing::kFixtureReleaseVersion, legacy));
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->prehashed, !legacy);
    EXPECT_TRUE(verify_bytes(*key, *sig, message)) << "legacy=" << legacy;
    auto changed = verify_bytes(*key, *sig, "the archive bytes!\n");
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().message, "signature verification failed");
    auto comment = *sig;
    comment.trusted_comment += " forged";
    EXPECT_FALSE(verify_bytes(*key, comment, message));
  }
}

TEST_F(Minisign, TellsAnotherKeyFromABadSignature) {
  const std::string message = "payload";
  auto key = parse_minisign_key(key_->public_key_file());
  auto sig = parse_minisign_signature(other_->sign(message));
  ASSERT_TRUE(key && sig);
  auto wrong = verify_bytes(*key, *sig, message);
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().message.find("key id mismatch"), std::string::npos);

  // Another key's bytes under this key's id: the id matches, the signature does not.
  auto impostor = parse_minisign_key(other_->public_key_file());
  auto mine = parse_minisign_signature(key_->sign(message));
  impostor->key_id = mine->key_id;
  auto bad = verify_bytes(*impostor, *mine, message);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "signature verification failed");

  for (const char* malformed : {"", "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA", "just text"})
    EXPECT_FALSE(parse_minisign_signature(malformed)) << malformed;
}

}  // namespace
}  // namespace holvanta::update
