// Semantic versions ("1.0.37", "2.0.0-rc.1+build.5") and their precedence.
//
// `parse_semver` accepts exactly the semantic-versioning grammar: three numeric parts without
// leading zeros, optional dot-separated pre-release identifiers (numeric ones without leading
// zeros) and optional build metadata, nothing before or after. Precedence compares the numbers,
// then pre-release (a version with one sorts before the same version without), identifier by
// identifier; build metadata never counts. Pure functions.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace holvanta::update {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::string build;
};

std::optional<SemVer> parse_semver(std::string_view text);

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// True only when `candidate` parses and has strictly higher precedence than `running`.
bool is_strictly_newer(std::string_view candidate, std::string_view running);

}  // namespace holvanta::update
