// Identifiers and hashes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace holvanta {

// A version 4 UUID, lower-case and hyphenated.
std::string new_uuid_v4();

// SHA-256 of the bytes, as 64 lower-case hex digits.
std::string sha256_hex(std::string_view data);
// SHA-256 of an open file's whole content, read from its start in pieces; none when a read fails.
std::optional<std::string> sha256_hex_of_file(int fd);

// bcrypt version 2b at the given cost with 16 fresh random salt bytes from the OS.
// Errors carry the failure's text (a failing random source, an unusable cost).
Result<std::string> bcrypt_hash(std::string_view secret, int cost = 12);

// Checks a secret against a bcrypt hash in constant time. A hash that cannot be parsed is an
// error ("invalid hash"), never a mismatch.
Result<bool> bcrypt_verify(std::string_view secret, std::string_view hash);

// `n` bytes from the OS random source.
Result<std::string> random_bytes(size_t n);

}  // namespace holvanta
