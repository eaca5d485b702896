// Whether a process runs the program an application id names, whatever the file is called: the
// id's programs are the executables it resolves to (the program its desktop entry starts, a
// program of that name on PATH), and a process runs one when its own program file (the resolved
// executable, or the script an interpreter runs) is that very file (the same device and inode: a
// hard link) or a copy of it (the same size, then the same SHA-256).
//
// A file is hashed only when its size equals a candidate's, and once while it stays the same file
// unchanged (device, inode, size and modification time); files above `kLargestHashed` are compared
// by identity only. The digests kept are bounded.
//
// Thread safety: may be called from any thread; comparisons are serialised.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/linux/desktop_entry.hpp"

namespace holvanta {

class ProgramFiles {
 public:
  static constexpr int64_t kLargestHashed = int64_t{256} << 20;
  static constexpr size_t kDigestsKept = 128;

  // Of `ids`, those whose programs the process runs (see above); empty when the process is gone, is
  // no longer the one that started at `start_time`, or its file cannot be opened.
  std::vector<std::string> ids_of_same_program(int32_t pid, uint64_t start_time, const std::vector<std::string>& ids,
                                               DesktopIndex& desktop);

 private:
  using FileKey = std::tuple<uint64_t, uint64_t, int64_t, int64_t, int64_t>;  // dev, inode, size, mtime s, ns
  std::string digest(int fd, const FileKey& key);                             // caller holds mu_; empty when unreadable

  std::mutex mu_;
  std::map<FileKey, std::string> digests_;  // guarded by mu_
};

}  // namespace holvanta
