#include "shell/desktop/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>
#include <cstring>

namespace holvanta::desktop {
namespace {

using Clock = std::chrono::steady_clock;

std::unexpected<Error> errno_fail(const std::string& what) {
  int e = errno;
  return fail(fmt::format("{}: {}", what, std::strerror(e)), ErrorKind::Io, e);
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof(addr.sun_path)) return fail(fmt::format("socket path too long: {}", s), ErrorKind::Io);
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The second launch: tell the holder and wait for its "ok". The holder may still be between taking
// the lock and listening, so a refused or missing socket is tried again until the deadline.
Status hand_over(const std::filesystem::path& socket_path, std::chrono::milliseconds wait) {
  HV_ASSIGN(auto addr, socket_address(socket_path));
  const auto deadline = Clock::now() + wait;
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno_fail("socket");
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
      char buf[8] = {};
      size_t got = 0;
      while (got < 3) {
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, remaining_ms(deadline));
        if (ready <= 0) break;
        ssize_t n = ::read(fd, buf + got, 3 - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      ::close(fd);
      if (got == 3 && std::memcmp(buf, "ok\n", 3) == 0) return {};
      return fail("the running instance did not acknowledge the launch", ErrorKind::Io);
    }
    int e = errno;
    ::close(fd);
    if ((e != ENOENT && e != ECONNREFUSED) || remaining_ms(deadline) == 0) {
      errno = e;
      return errno_fail(fmt::format("cannot reach the running instance at {}", socket_path.string()));
    }
    ::poll(nullptr, 0, 50);  // the holder is starting up
  }
}

// The socket path the store lock's holder wrote; the holder may not have written it yet.
Result<std::filesystem::path> holder_socket(int store_lock_fd, Clock::time_point deadline) {
  for (;;) {
    char buf[sizeof(sockaddr_un::sun_path)] = {};
    const ssize_t n = ::pread(store_lock_fd, buf, sizeof buf - 1, 0);
    if (n > 0) return std::filesystem::path(std::string(buf, static_cast<size_t>(n)));
    if (remaining_ms(deadline) == 0) return fail("the running instance did not say where it listens", ErrorKind::Io);
    ::poll(nullptr, 0, 50);
  }
}

// -1 when the store folder's lock cannot be used (the runtime directory's guard then stands alone);
// sets `taken` when another instance holds it.
int lock_store(const std::filesystem::path& store_dir, std::string_view name, bool& taken) {
  taken = false;
  std::error_code ec;
  std::filesystem::create_directories(store_dir, ec);
  const auto path = store_dir / (std::string(name) + ".lock");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    taken = errno == EWOULDBLOCK;
    if (!taken) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

}  // namespace

InstanceGuard::~InstanceGuard() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    std::error_code ec;
    std::filesystem::remove(socket_path_, ec);
  }
  if (store_lock_fd_ >= 0) ::close(store_lock_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

int InstanceGuard::accept_pending() {
  int count = 0;
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      break;  // EAGAIN: nobody else is waiting
    }
    ssize_t ignored = ::send(fd, "ok\n", 3, MSG_NOSIGNAL);
    (void)ignored;
    ::close(fd);
    ++count;
  }
  return count;
}

Result<std::variant<std::unique_ptr<InstanceGuard>, HandedOver, HolderSilent>> InstanceClaim::claim(
    const std::filesystem::path& dir, std::string_view name, std::chrono::milliseconds wait,
    const std::filesystem::path& store_dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(fmt::format("cannot create {}: {}", dir.string(), ec.message()), ErrorKind::Io, ec.value());
  ::chmod(dir.c_str(), 0700);

  const auto lock_path = dir / (std::string(name) + ".lock");
  const auto socket_path = dir / (std::string(name) + ".sock");

  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return errno_fail(fmt::format("cannot open {}", lock_path.string()));
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(lock_fd);
    if (e != EWOULDBLOCK) {
      errno = e;
      return errno_fail(fmt::format("cannot lock {}", lock_path.string()));
    }
    auto handed = hand_over(socket_path, wait);
    if (!handed) return HolderSilent{handed.error().message};
    return HandedOver{};
  }

  int store_lock_fd = -1;
  if (!store_dir.empty()) {
    bool taken = false;
    store_lock_fd = lock_store(store_dir, name, taken);
    if (taken) {
      // Another agent runs on this store from another runtime directory: it is the one to show.
      ::close(lock_fd);
      auto where = holder_socket(store_lock_fd, Clock::now() + wait);
      ::close(store_lock_fd);
      if (!where) return HolderSilent{where.error().message};
      auto handed = hand_over(*where, wait);
      if (!handed) return HolderSilent{handed.error().message};
      return HandedOver{};
    }
  }
  auto release = [&] {
    if (store_lock_fd >= 0) ::close(store_lock_fd);
    ::close(lock_fd);
  };

  // We hold the lock, so a socket file left behind is stale.
  std::filesystem::remove(socket_path, ec);
  auto addr = socket_address(socket_path);
  if (!addr) {
    release();
    return std::unexpected(addr.error());
  }
  int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0 ||
      ::listen(listen_fd, 8) != 0) {
    auto err = errno_fail(fmt::format("cannot listen on {}", socket_path.string()));
    if (listen_fd >= 0) ::close(listen_fd);
    release();
    return err;
  }
  if (store_lock_fd >= 0) {
    // Where a launch that shares only the store finds us (a failed write leaves it to time out).
    const std::string where = socket_path.string();
    if (::ftruncate(store_lock_fd, 0) == 0) {
      ssize_t written = ::pwrite(store_lock_fd, where.data(), where.size(), 0);
      (void)written;
    }
  }
  return std::unique_ptr<InstanceGuard>(new InstanceGuard(lock_fd, store_lock_fd, listen_fd, socket_path));
}

}  // namespace holvanta::desktop
