#include "util/durable_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace holvanta::durable {
namespace {

std::unexpected<Error> os_error(const std::filesystem::path& path, int err) {
  return fail(path.string() + ": " + std::strerror(err), ErrorKind::Io, err);
}

Status sync_fd_of(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return os_error(path, errno);
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return os_error(path, err);
  return {};
}

}  // namespace

Result<FileWriter> FileWriter::create(const std::filesystem::path& path, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return os_error(path, errno);
  return FileWriter(fd, path);
}

FileWriter::FileWriter(FileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileWriter& FileWriter::operator=(FileWriter&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

Status FileWriter::write(std::string_view bytes) {
  if (fd_ < 0) return fail(path_.string() + ": already closed", ErrorKind::Io);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(path_, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status FileWriter::finish() {
  if (fd_ < 0) return fail(path_.string() + ": already closed", ErrorKind::Io);
  int fd = std::exchange(fd_, -1);
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return os_error(path_, err);
  }
  if (::close(fd) != 0) return os_error(path_, errno);
  return {};
}

Status sync_file(const std::filesystem::path& path) { return sync_fd_of(path, O_RDONLY); }

Status sync_dir(const std::filesystem::path& dir) { return sync_fd_of(dir, O_RDONLY | O_DIRECTORY); }

}  // namespace holvanta::durable
