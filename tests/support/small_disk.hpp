// A small disk of its own for one test: a tmpfs of a few hundred KB mounted on a fresh folder,
// which the test fills to the last byte and frees again. Mounting needs root (CI runs as root);
// elsewhere `mounted()` is false and says why, and the test skips.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace holvanta::testing {

class SmallDisk {
 public:
  // On `at`, or on a fresh folder of its own.
  explicit SmallDisk(size_t kilobytes = 512, const std::filesystem::path& at = {}) {
    if (at.empty()) owned_.emplace("holvanta-disk");
    path_ = at.empty() ? owned_->path() : at;
    std::filesystem::create_directories(path_);
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_not_ = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return path_; }

  // Writes a filler file until the disk refuses another byte.
  void fill() {
    const int fd = ::open((path_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static const char block[4096] = {};
    for (size_t size = sizeof block; size > 0;) {
      if (::write(fd, block, size) < 0) size /= 2;  // the last blocks, then the last bytes
    }
    ::close(fd);
  }
  void free_up() {
    std::error_code ec;
    std::filesystem::remove(path_ / "filler", ec);
  }

 private:
  std::optional<TempDir> owned_;
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace holvanta::testing
