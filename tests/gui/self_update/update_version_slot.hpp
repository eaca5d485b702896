// What the self-update test and the program it installs agree on: the environment that points the
// program at the test's feed, and the slot in the program file that holds the version the program
// counts as its own (empty: the built-in one).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#define HOLVANTA_VERSION_SLOT_MARKER "holvanta-test-version-slot:"

namespace holvanta::guitest {

inline constexpr size_t kVersionSlotBytes = 64;
inline constexpr const char* kEndpointVariable = "HOLVANTA_TEST_UPDATE_ENDPOINT";
inline constexpr const char* kKeyVariable = "HOLVANTA_TEST_UPDATE_KEY";
inline constexpr const char* kCaVariable = "HOLVANTA_TEST_UPDATE_CA";

// A copy of the program file `program` that counts itself as `version`; nullopt when the file has
// not exactly one slot or the version does not fit.
inline std::optional<std::string> with_slot_version(std::string program, const std::string& version) {
  const std::string marker = HOLVANTA_VERSION_SLOT_MARKER;
  const size_t at = program.find(marker);
  if (at == std::string::npos || program.find(marker, at + 1) != std::string::npos) return std::nullopt;
  const size_t room = kVersionSlotBytes - marker.size() - 1;
  if (version.empty() || version.size() > room || at + kVersionSlotBytes > program.size()) return std::nullopt;
  std::string value = version;
  value.resize(room + 1, '\0');
  program.replace(at + marker.size(), value.size(), value);
  return program;
}

}  // namespace holvanta::guitest
