// Files that survive a crash: content reaches the disk before a rename makes it visible.
//
// `FileWriter` creates a new file (never follows or reuses an existing name), takes its content in
// pieces and, on `finish`, syncs and closes it. The destructor of an unfinished writer closes the
// file without syncing; the caller removes it. `sync_file` and `sync_dir` flush a file's content and
// a directory's entries (after a rename in it). Errors carry the path and the system's text, with
// ErrorKind::Io and errno as the code. Not thread-safe per object.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace holvanta::durable {

class FileWriter {
 public:
  static Result<FileWriter> create(const std::filesystem::path& path, unsigned mode = 0600);
  FileWriter(FileWriter&& other) noexcept;
  FileWriter& operator=(FileWriter&& other) noexcept;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();

  Status write(std::string_view bytes);
  Status finish();
  const std::filesystem::path& path() const { return path_; }

 private:
  FileWriter(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
};

Status sync_file(const std::filesystem::path& path);
Status sync_dir(const std::filesystem::path& dir);

}  // namespace holvanta::durable
