#include "platform/linux/program_files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>

#include "platform/linux/process_table.hpp"
#include "util/ids.hpp"

namespace holvanta {
namespace {

struct OpenFile {
  int fd = -1;
  struct stat st {};
  OpenFile() = default;
  explicit OpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      fd = -1;
    }
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  bool ok() const { return fd >= 0; }
};

std::string canonical_file(const std::string& path) {
  if (path.empty()) return {};
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The executables an id resolves to: its desktop entry's program, and a program of that name.
std::vector<std::string> programs_of(const std::string& id, DesktopIndex& desktop) {
  std::vector<std::string> out;
  auto add = [&](const std::string& path) {
    if (!path.empty() && std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
  };
  if (auto entry = desktop.find(id)) add(canonical_file(find_program(exec_program(entry->exec))));
  if (id.find('/') == std::string::npos) add(canonical_file(find_program(id)));
  return out;
}

}  // namespace

std::string ProgramFiles::digest(int fd, const FileKey& key) {
  if (std::get<2>(key) > kLargestHashed) return {};
  if (auto known = digests_.find(key); known != digests_.end()) return known->second;
  auto hashed = sha256_hex_of_file(fd);
  if (!hashed) return {};
  if (digests_.size() >= kDigestsKept) digests_.clear();
  digests_.emplace(key, *hashed);
  return *hashed;
}

std::vector<std::string> ProgramFiles::ids_of_same_program(int32_t pid, uint64_t start_time,
                                                           const std::vector<std::string>& ids, DesktopIndex& desktop) {
  std::vector<std::string> out;
  auto facts = read_process(pid, true);
  if (!facts || facts->start_time != start_time || ids.empty()) return out;
  // The running executable itself (even when its path now names another file), else the script.
  const bool script = facts->program().path != facts->exe;
  OpenFile own(script ? program_file(*facts) : fmt::format("/proc/{}/exe", pid));
  if (!own.ok() || !still_same_process(*facts)) return out;
  const auto key_of = [](const struct stat& st) {
    return FileKey{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  };

  std::lock_guard lock(mu_);
  std::string own_digest;  // read once, when a candidate of its size comes up
  for (const auto& id : ids) {
    for (const auto& path : programs_of(id, desktop)) {
      OpenFile candidate(path);
      if (!candidate.ok()) continue;
      bool same = candidate.st.st_dev == own.st.st_dev && candidate.st.st_ino == own.st.st_ino;
      if (!same && candidate.st.st_size == own.st.st_size && own.st.st_size > 0) {
        if (own_digest.empty()) own_digest = digest(own.fd, key_of(own.st));
        same = !own_digest.empty() && digest(candidate.fd, key_of(candidate.st)) == own_digest;
      }
      if (same) {
        out.push_back(id);
        break;
      }
    }
  }
  return out;
}

}  // namespace holvanta
