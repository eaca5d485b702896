// Extraction of an update archive into a folder of its own.
//
// Every entry must land inside `dest`: an absolute name, a ".." component, a symbolic or hard link,
// a device, a FIFO or a socket refuses the whole archive, and so does a name that was already
// extracted. Files are created new (never through an existing name), with their owner's permission
// bits only (no set-id bits). The entry count and the extracted bytes are capped. On an error, what
// was extracted so far stays in `dest` for the caller to remove. Any archive format and compression
// libarchive reads is accepted. Thread-safe (no shared state).
#pragma once

#include <cstdint>
#include <filesystem>

#include "util/error.hpp"

namespace holvanta::update {

struct ExtractLimits {
  uint64_t max_total_bytes = 1ull << 30;
  uint64_t max_entries = 10'000;
};

Status extract_archive(const std::filesystem::path& archive, const std::filesystem::path& dest,
                       ExtractLimits limits = {});

}  // namespace holvanta::update
