// Minisign signatures (Ed25519, checked with libsodium).
//
// A public key is given as the minisign public-key file (a comment line and the key line), as that
// file base64-encoded (the built-in configuration's form), or as the key line alone. A signature
// is the text of a ".minisig" file: comment line, signature line, trusted comment line, global
// signature line. Both the plain ("Ed") and the pre-hashed ("ED", BLAKE2b-512 of the file) forms are
// checked, and so is the global signature over the trusted comment.
//
// A release's signature names the release's version in its trusted comment, as the blank-separated
// word "version:<semantic version>" (`minisign -S -t "version:1.0.38"`): the comment is covered by
// the global signature, so the version it names is the signer's, not the feed's. `signed_version`
// reads it; `verify_signed_version` checks the key id and the global signature and that the named
// version is exactly `version`.
//
// Errors are texts for the update's failure report: a malformed key or signature, a key id that is
// not the configured key's ("key id mismatch"), a signature that does not verify. Pure functions,
// thread-safe; `verify_file` reads the file in pieces (the plain form reads it whole, up to a cap).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace holvanta::update {

struct MinisignKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<uint8_t, 64> global_signature{};
};

Result<MinisignKey> parse_minisign_key(std::string_view text);
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

std::optional<std::string> signed_version(const MinisignSignature& sig);
Status verify_signed_version(const MinisignKey& key, const MinisignSignature& sig, std::string_view version);

Status verify_bytes(const MinisignKey& key, const MinisignSignature& sig, std::string_view message);
Status verify_file(const MinisignKey& key, const MinisignSignature& sig, const std::filesystem::path& file,
                   uint64_t max_plain_bytes);

}  // namespace holvanta::update
