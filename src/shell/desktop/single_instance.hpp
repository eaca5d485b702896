// One running agent per user: the first launch holds the instance, later launches hand over to it.
//
// The holder keeps an exclusive lock on "<dir>/<name>.lock" for its life (released by the kernel
// however the process ends) and listens on the Unix socket "<dir>/<name>.sock". A later launch
// cannot take the lock; it connects to the socket and waits for the holder's "ok" (a holder that
// never answers is reported, so the launch can end instead of starting a second agent). Each accepted
// connection is one second launch for the holder. `dir` is created with mode 0700 (the user's
// runtime directory), so other users can neither connect nor take the lock.
//
// One agent per store too: given `store_dir`, the holder also locks "<store_dir>/<name>.lock" and
// writes its socket's path into it. A launch whose runtime directory differs (another
// XDG_RUNTIME_DIR) but whose store is the same finds that lock taken and hands over to the socket
// named there, instead of starting a second agent on the same store. A store folder whose lock
// cannot be used at all leaves the runtime directory's guard alone in charge.
//
// Not thread-safe: one owner (the shell's main thread).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "util/error.hpp"

namespace holvanta::desktop {

class InstanceGuard {
 public:
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Readable when a second launch is waiting (watch it in the event loop).
  int listen_fd() const { return listen_fd_; }
  // Answers every waiting launch with "ok" and returns how many there were. Never blocks.
  int accept_pending();

 private:
  friend struct InstanceClaim;
  InstanceGuard(int lock_fd, int store_lock_fd, int listen_fd, std::filesystem::path socket_path)
      : lock_fd_(lock_fd), store_lock_fd_(store_lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}
  int lock_fd_;
  int store_lock_fd_;  // -1 without a store lock
  int listen_fd_;
  std::filesystem::path socket_path_;
};

struct HandedOver {};  // another instance holds the guard and acknowledged this launch
struct HolderSilent {  // another instance holds the guard but did not answer within the wait
  std::string reason;
};

struct InstanceClaim {
  // Errors: the directory, lock or socket cannot be used (nothing says another instance runs).
  static Result<std::variant<std::unique_ptr<InstanceGuard>, HandedOver, HolderSilent>> claim(
      const std::filesystem::path& dir, std::string_view name,
      std::chrono::milliseconds wait = std::chrono::milliseconds(5000), const std::filesystem::path& store_dir = {});
};

}  // namespace holvanta::desktop
