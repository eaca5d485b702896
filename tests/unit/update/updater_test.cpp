// The updater against a feed and archives served over HTTPS on loopback, installing into a
// temporary copy of a program: a good release replaces it; every bad one leaves it as it was.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "release_server.hpp"
#include "support/temp_dir.hpp"
#include "update/replace.hpp"

namespace holvanta::update {
namespace {

namespace fs = std::filesystem;
using holvanta::testing::ArchiveEntry;
using holvanta::testing::FakeBackend;
using holvanta::testing::ReleaseServer;
using holvanta::testing::RouteScript;
using holvanta::testing::SigningKey;

constexpr const char* kOld = "old program 1.0.37";
constexpr const char* kNew = "new program 1.0.38";

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    exe_ = install_.path() / "holvanta";
    holvanta::testing::write_file(exe_, kOld, 0755);
  }

  Updater updater(UpdaterSettings settings = {}) { return *server_.updater(exe_, std::move(settings)); }
  std::string archive_url() const { return server_.archive_url(); }
  void publish(const std::string& archive, const std::string& signature, RouteScript script = {},
               const std::string& version = "1.0.38") {
    server_.publish(archive, signature, std::move(script), version);
  }
  std::string good_archive() const { return ReleaseServer::program_archive(kNew); }

  std::vector<std::string> install_folder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(install_.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  SigningKey* key_ = &ReleaseServer::key();
  SigningKey* other_key_ = &ReleaseServer::other_key();
  ReleaseServer server_;
  FakeBackend& backend_ = server_.backend();
  holvanta::testing::TempDir install_{"holvanta-install"};
  fs::path exe_;
};

struct Progress {
  std::vector<std::pair<uint64_t, std::optional<uint64_t>>> chunks;
  int finished = 0;
  bool chunk_after_finish = false;
  DownloadCallbacks callbacks() {
    return {[this](uint64_t n, std::optional<uint64_t> total) {
              if (finished) chunk_after_finish = true;
              chunks.emplace_back(n, total);
            },
            [this] { ++finished; }};
  }
  uint64_t bytes() const {
    uint64_t sum = 0;
    for (auto& c : chunks) sum += c.first;
    return sum;
  }
};

TEST_F(UpdaterTest, GoodReleaseReplacesTheProgramAndKeepsThePreviousOne) {
  const std::string archive = good_archive();
  publish(archive, key_->sign(archive));
  auto u = updater();
  auto found = u.check();
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_TRUE(found->has_value());
  const UpdateRecord& rec = **found;
  EXPECT_EQ(rec.version, "1.0.38");
  EXPECT_EQ(rec.current_version, "1.0.37");
  EXPECT_EQ(rec.body, "Fixes\n[REQUIRED]");
  ASSERT_TRUE(rec.date);
  EXPECT_EQ(format_release_date(*rec.date), "2025-06-01 9:30:00.0 +00:00:00");

  Progress progress;
  auto st = u.download_and_install(rec, progress.callbacks());
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(holvanta::testing::read_file(exe_), kNew);
  EXPECT_EQ(holvanta::testing::read_file(previous_path(exe_)), kOld);
  EXPECT_NE(fs::status(exe_).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(install_folder(), (std::vector<std::string>{".holvanta.previous", "holvanta"}))
      << "the staging folder is gone";
  EXPECT_EQ(progress.bytes(), archive.size());
  EXPECT_EQ(progress.finished, 1);
  EXPECT_FALSE(progress.chunk_after_finish);
  for (auto& [n, total] : progress.chunks) EXPECT_EQ(total, archive.size());
}

TEST_F(UpdaterTest, AServerThatAnnouncesNoLengthStillDeliversAVerifiedRelease) {
  const std::string archive = good_archive() + std::string(70'000, '\0');  // padding after the tar end
  RouteScript chunked;
  chunked.no_length = true;
  publish(archive, key_->sign(archive), chunked);
  auto u = updater();
  auto rec = u.check();
  ASSERT_TRUE(rec && *rec);
  Progress progress;
  auto st = u.download_and_install(**rec, progress.callbacks());
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(holvanta::testing::read_file(exe_), kNew);
  ASSERT_FALSE(progress.chunks.empty());
  for (auto& [n, total] : progress.chunks) EXPECT_EQ(total, std::nullopt);
  EXPECT_EQ(progress.bytes(), archive.size());
}

TEST_F(UpdaterTest, OnlyAStrictlyNewerVersionIsOffered) {
  const std::string archive = good_archive();
  for (const char* version : {"1.0.37", "1.0.36", "1.0.37-rc.1", "0.9.99"}) {
    publish(archive, key_->sign(archive), {}, version);
    auto rec = updater().check();
    ASSERT_TRUE(rec) << version << ": " << rec.error().message;
    EXPECT_FALSE(rec->has_value()) << version;
    backend_.clear_scripts();
  }
  // A record for an equal version handed straight to the install is refused before any download.
  UpdateRecord same{"1.0.37", "1.0.37", std::nullopt, std::nullopt, archive_url(), key_->sign(archive)};
  backend_.clear_requests();
  auto st = updater().download_and_install(same, {});
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find("not newer"), std::string::npos);
  EXPECT_TRUE(backend_.requests_to("/holvanta-1.0.38.tar.gz").empty());
  EXPECT_EQ(holvanta::testing::read_file(exe_), kOld);
}

TEST_F(UpdaterTest, EveryBadReleaseLeavesTheInstalledProgramUnchanged) {
  const std::string good = good_archive();
  struct Case {
    const char* what;
    std::function<void()> publish;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"tampered archive",
       [&] {
         std::string tampered = good;
         tampered[tampered.size() / 2] ^= 0x01;
         publish(tampered, key_->sign(good));
       },
       "signature verification failed"},
      {"signed with another key", [&] { publish(good, other_key_->sign(good)); }, "key id mismatch"},
      {"malformed signature", [&] { publish(good, "untrusted comment: x\nnot a signature\n"); }, "invalid signature"},
      {"signature of another version", [&] { publish(good, key_->sign(good, "1.0.39")); },
       "the signature is for version 1.0.39, not the announced 1.0.38"},
      {"entry escaping the folder",
       [&] {
         auto evil = holvanta::testing::make_tar_gz({{"../holvanta", kNew}, {"holvanta", kNew}});
         publish(evil, key_->sign(evil));
       },
       "outside the update folder"},
      {"link in the archive",
       [&] {
         auto evil = holvanta::testing::make_tar_gz({{"holvanta", "/bin/sh", ArchiveEntry::Kind::Symlink}});
         publish(evil, key_->sign(evil));
       },
       "links are not allowed"},
      {"archive without the program",
       [&] {
         auto other = holvanta::testing::make_tar_gz({{"bin/holvanta", kNew}});
         publish(other, key_->sign(other));
       },
       "holds no `holvanta`"},
      {"truncated download",
       [&] {
         RouteScript cut;
         cut.cut_after = good.size() / 2;
         publish(good, key_->sign(good), cut);
       },
       "download failed"},
      {"truncated without an announced length",
       [&] {
         RouteScript cut;
         cut.cut_after = good.size() / 2;
         cut.no_length = true;
         publish(good, key_->sign(good), cut);
       },
       "signature verification failed"},
      {"archive missing on the server",
       [&] {
         RouteScript missing;
         missing.status = 404;
         publish("not here", key_->sign(good), missing);
       },
       "download failed: HTTP 404"},
      {"redirect elsewhere",
       [&] {
         RouteScript moved;
         moved.status = 302;
         moved.headers = {{"Location", "http://127.0.0.1:9/holvanta.tar.gz"}};
         publish("", key_->sign(good), moved);
       },
       "HTTP 302"},
  };
  for (const auto& c : cases) {
    backend_.clear_scripts();
    c.publish();
    auto u = updater();
    auto rec = u.check();
    Progress progress;
    // A signature that cannot be the release's is refused by the check already.
    Status st = rec ? Status{} : Status(std::unexpected(rec.error()));
    if (rec) {
      ASSERT_TRUE(*rec) << c.what;
      st = u.download_and_install(**rec, progress.callbacks());
    }
    ASSERT_FALSE(st) << c.what;
    EXPECT_NE(st.error().message.find(c.error), std::string::npos) << c.what << ": " << st.error().message;
    EXPECT_EQ(holvanta::testing::read_file(exe_), kOld) << c.what;
    EXPECT_EQ(install_folder(), std::vector<std::string>{"holvanta"}) << c.what << ": no previous version, no staging";
    EXPECT_FALSE(fs::exists(install_.path().parent_path() / "holvanta")) << c.what;
  }
}

// The feed is not signed; the trusted comment is. An older signed build announced as newer is
// neither offered nor installed, and nothing is downloaded for it.
TEST_F(UpdaterTest, AnOlderSignedBuildAnnouncedAsNewerIsRefused) {
  const std::string old_build = ReleaseServer::program_archive("old program 1.0.36");
  const std::string signature = key_->sign(old_build, "1.0.36");
  publish(old_build, signature, {}, "1.0.39");
  auto u = updater();
  auto rec = u.check();
  ASSERT_FALSE(rec);
  EXPECT_EQ(rec.error().message, "the signature is for version 1.0.36, not the announced 1.0.39");

  UpdateRecord announced{"1.0.39", "1.0.37", std::nullopt, std::nullopt, archive_url(), signature};
  auto st = u.download_and_install(announced, {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "the signature is for version 1.0.36, not the announced 1.0.39");
  EXPECT_TRUE(backend_.requests_to("/holvanta-1.0.38.tar.gz").empty());
  EXPECT_EQ(holvanta::testing::read_file(exe_), kOld);
}

TEST_F(UpdaterTest, ChecksFailWithATextAndTryTheNextEndpoint) {
  // No feed at all: the build's updates are not configured, which the interface says as such.
  auto none = Updater(UpdaterSettings{}, "1.0.37", exe_, nullptr).check();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "updates_not_configured");

  auto unreachable = updater({.endpoints = {"https://127.0.0.1:1/latest.json"}});
  auto r1 = unreachable.check();
  ASSERT_FALSE(r1);
  EXPECT_NE(r1.error().message.find("update feed unreachable"), std::string::npos);

  auto plain = updater({.endpoints = {"http://127.0.0.1:1/latest.json"}});
  ASSERT_FALSE(plain.check());

  RouteScript gone;
  gone.status = 404;
  backend_.script("/latest.json", gone);
  auto missing = updater();
  auto r2 = missing.check();
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().message, "update feed answered HTTP 404");

  backend_.clear_scripts();
  const std::string archive = good_archive();
  publish(archive, key_->sign(archive));
  auto fallback = updater({.endpoints = {backend_.url() + "/gone.json", backend_.url() + "/latest.json"}});
  auto r3 = fallback.check();
  ASSERT_TRUE(r3 && *r3);
  EXPECT_EQ((*r3)->version, "1.0.38");

  // A key that cannot be read verifies nothing: no release is offered, none installed.
  auto wrong_key = updater({.public_key = "not a key"});
  auto rec = wrong_key.check();
  ASSERT_FALSE(rec);
  EXPECT_EQ(rec.error().message, "invalid update public key");
  auto st = wrong_key.download_and_install(**r3, {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "invalid update public key");
  EXPECT_EQ(holvanta::testing::read_file(exe_), kOld);
}

}  // namespace
}  // namespace holvanta::update
