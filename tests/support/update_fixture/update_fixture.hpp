// Signed update releases made at test time: a minisign key pair made with the minisign tool,
// signatures of any bytes, archives with any entries (also the ones an updater must refuse), and
// the feed document that announces a release.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace holvanta::testing {

// The version the fixture's releases are announced as unless a test says otherwise.
inline const std::string kFixtureReleaseVersion = "1.0.38";

// A key pair of the minisign tool, without a password. Throws std::runtime_error when the tool fails.
class SigningKey {
 public:
  SigningKey();
  // The public key file's text (comment line and key line).
  std::string public_key_file() const;
  // The same file base64-encoded: the form the built-in configuration carries.
  std::string public_key_base64() const;
  // The ".minisig" text for `bytes`, its trusted comment naming `version` as a release's must;
  // `legacy` makes the plain (not pre-hashed) form.
  std::string sign(const std::string& bytes, const std::string& version = kFixtureReleaseVersion,
                   bool legacy = false) const;

 private:
  TempDir dir_{"holvanta-key"};
};

struct ArchiveEntry {
  enum class Kind { File, Dir, Symlink, Hardlink };
  std::string name;
  std::string content;  // File: the bytes; Symlink/Hardlink: the target
  Kind kind = Kind::File;
  unsigned mode = 0755;
};

// A gzip-compressed tar archive with exactly these entries, names written as given.
std::string make_tar_gz(const std::vector<ArchiveEntry>& entries);

std::string feed_json(const std::string& version, const std::string& url, const std::string& signature,
                      const std::optional<std::string>& notes = std::nullopt,
                      const std::optional<std::string>& pub_date = std::nullopt);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes, unsigned mode = 0755);

}  // namespace holvanta::testing
