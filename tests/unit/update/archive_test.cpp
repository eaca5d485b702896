// Extraction keeps every entry inside its folder, and the replacement of the program file either
// happens whole or not at all.
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "update/archive.hpp"
#include "update/replace.hpp"
#include "update_fixture/update_fixture.hpp"

namespace holvanta::update {
namespace {

namespace fs = std::filesystem;
using holvanta::testing::ArchiveEntry;
using holvanta::testing::TempDir;
using Kind = ArchiveEntry::Kind;

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Extraction, WritesFilesAndFoldersWithTheirExecutableBit) {
  TempDir tmp;
  const auto archive = tmp.path() / "a.tar.gz";
  const auto dest = tmp.path() / "dest";
  fs::create_directory(dest);
  holvanta::testing::write_file(archive, holvanta::testing::make_tar_gz({
                                             {"./holvanta", "program", Kind::File, 04755},
                                             {"share", "", Kind::Dir},
                                             {"share/readme.txt", "text", Kind::File, 0644},
                                         }));
  ASSERT_TRUE(extract_archive(archive, dest));
  EXPECT_EQ(listing(dest), (std::vector<std::string>{"holvanta", "share", "share/readme.txt"}));
  EXPECT_EQ(holvanta::testing::read_file(dest / "holvanta"), "program");
  auto perms = fs::status(dest / "holvanta").permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(perms & fs::perms::set_uid, fs::perms::none);
  EXPECT_EQ(fs::status(dest / "share/readme.txt").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(Extraction, RefusesEveryEntryThatCouldLandOutsideItsFolder) {
  struct Case {
    const char* what;
    std::vector<ArchiveEntry> entries;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"absolute name", {{"/tmp/holvanta-escape", "x"}}, "outside the update folder"},
      {"parent component", {{"../holvanta-escape", "x"}}, "outside the update folder"},
      {"parent inside", {{"a/../../holvanta-escape", "x"}}, "outside the update folder"},
      {"symbolic link", {{"holvanta", "/etc/passwd", Kind::Symlink}}, "links are not allowed"},
      {"link then write through it", {{"d", "..", Kind::Symlink}, {"d/holvanta-escape", "x"}}, "links are not allowed"},
      {"hard link", {{"a", "x"}, {"holvanta", "/etc/passwd", Kind::Hardlink}}, "links are not allowed"},
      {"same name twice", {{"holvanta", "one"}, {"holvanta", "two"}}, "File exists"},
      {"empty name", {{".", "x"}}, "outside the update folder"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const auto archive = tmp.path() / "a.tar.gz";
    const auto dest = tmp.path() / "dest";
    fs::create_directory(dest);
    holvanta::testing::write_file(archive, holvanta::testing::make_tar_gz(c.entries));
    auto st = extract_archive(archive, dest);
    ASSERT_FALSE(st) << c.what;
    EXPECT_NE(st.error().message.find(c.error), std::string::npos) << c.what << ": " << st.error().message;
    EXPECT_FALSE(fs::exists(tmp.path() / "holvanta-escape")) << c.what;
    for (const auto& e : fs::recursive_directory_iterator(dest))
      EXPECT_FALSE(fs::is_symlink(e.symlink_status())) << c.what;
  }
}

TEST(Extraction, RefusesDamagedArchivesAndBombs) {
  TempDir tmp;
  const auto dest = tmp.path() / "dest";
  fs::create_directory(dest);
  std::string good = holvanta::testing::make_tar_gz({{"holvanta", std::string(4096, 'p')}});
  holvanta::testing::write_file(tmp.path() / "cut.tar.gz", good.substr(0, good.size() / 2));
  EXPECT_FALSE(extract_archive(tmp.path() / "cut.tar.gz", dest));
  holvanta::testing::write_file(tmp.path() / "junk", "not an archive at all");
  EXPECT_FALSE(extract_archive(tmp.path() / "junk", dest));
  holvanta::testing::write_file(tmp.path() / "big.tar.gz",
                                holvanta::testing::make_tar_gz({{"big", std::string(1 << 20, 'z')}}));
  auto bomb = extract_archive(tmp.path() / "big.tar.gz", tmp.path() / "dest", {1000, 10});
  ASSERT_FALSE(bomb);
  EXPECT_NE(bomb.error().message.find("size limit"), std::string::npos);
}

TEST(Replacement, KeepsThePreviousVersionUntilConfirmedAndCanPutItBack) {
  TempDir tmp;
  const auto exe = tmp.path() / "holvanta";
  const auto fresh = tmp.path() / "new";
  holvanta::testing::write_file(exe, "old", 0750);
  holvanta::testing::write_file(fresh, "new", 0600);

  ASSERT_TRUE(install_executable(fresh, exe));
  EXPECT_EQ(holvanta::testing::read_file(exe), "new");
  EXPECT_EQ(fs::status(exe).permissions() & fs::perms::all, static_cast<fs::perms>(0750));
  EXPECT_EQ(holvanta::testing::read_file(previous_path(exe)), "old");
  EXPECT_FALSE(fs::exists(fresh));

  ASSERT_TRUE(restore_previous(exe));
  EXPECT_EQ(holvanta::testing::read_file(exe), "old");
  EXPECT_FALSE(fs::exists(previous_path(exe)));
  EXPECT_FALSE(restore_previous(exe)) << "nothing left to restore";

  holvanta::testing::write_file(fresh, "newer", 0600);
  ASSERT_TRUE(install_executable(fresh, exe));
  EXPECT_TRUE(confirm_started(exe));
  EXPECT_FALSE(fs::exists(previous_path(exe)));
  EXPECT_FALSE(confirm_started(exe));
  EXPECT_EQ(holvanta::testing::read_file(exe), "newer");
}

TEST(Replacement, ChangesNothingWhenTheNewFileIsNotUsable) {
  TempDir tmp;
  const auto exe = tmp.path() / "holvanta";
  holvanta::testing::write_file(exe, "old");
  fs::create_directory(tmp.path() / "dir");
  fs::create_symlink(exe, tmp.path() / "link");
  for (const char* bad : {"missing", "dir", "link"}) {
    EXPECT_FALSE(install_executable(tmp.path() / bad, exe)) << bad;
    EXPECT_EQ(holvanta::testing::read_file(exe), "old");
    EXPECT_FALSE(fs::exists(previous_path(exe))) << bad;
  }
}

}  // namespace
}  // namespace holvanta::update
