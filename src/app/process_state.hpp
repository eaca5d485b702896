// AppProcessState: what app/ alone keeps once per running agent, a part of the process state
// (core/process_state.hpp: `app.process->part<AppProcessState>()`), so a new handle starts afresh.
//
// - `dock_icon`: the Dock icon state the last accepted policy request applied, with a generation
//   that moves on each change.
// - `unexpected_close_minutes`: how long the previous run was down after an unclean exit; stored
//   at most once by start-up, taken (and put back on failure) by the account report.
// - `exit_started`: the shutdown routine runs once.
// - `os_user_admin`: the administrator check, worked out once.
//
// Thread safety: each member is an atomic or says what guards it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace holvanta {

enum class DockIcon { Unknown, Hidden, Shown };

struct DockIconState {
  std::mutex mu;
  DockIcon icon = DockIcon::Unknown;  // guarded by mu
  uint64_t generation = 0;            // guarded by mu
};

// Minutes that one side stores and another takes.
class PendingMinutes {
 public:
  void store(int64_t minutes);
  std::optional<int64_t> take();  // leaves none
  void restore(int64_t minutes);  // puts minutes back unless some were stored meanwhile
  std::optional<int64_t> peek() const;

 private:
  mutable std::mutex mu_;
  std::optional<int64_t> minutes_;  // guarded by mu_
};

struct AdminCheck {
  std::mutex mu;
  bool known = false;         // guarded by mu
  std::optional<bool> value;  // guarded by mu
};

struct AppProcessState {
  DockIconState dock_icon;
  PendingMinutes unexpected_close_minutes;
  std::atomic<bool> exit_started{false};
  AdminCheck os_user_admin;
};

}  // namespace holvanta
