// AppState: the state that every command, thread and task shares.
//
// Seven shared handles, in this order: the database, quit allowed, overlay mode, the active
// profile id, interface ready, sync in progress, and the parent's authentication (`ParentAuth`).
// Start-up builds it once, right after the store is open and repaired; copies share the handles,
// never the values. Each `Guarded` field has its own mutex and is safe from any thread.
//
// Lock order: where the active-profile lock and the database lock are held together, the
// active-profile lock comes first (`active_profile_id->with(...)` around storage calls).
// `parent_auth` is never held together with the database lock.
//
// A holder that fails while holding a lock unwinds and releases it (RAII), so no lock is ever left
// poisoned here; `kPoisonedText` is kept for the operations whose error lists name it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "store/database.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"

namespace holvanta {

// A value behind its own mutex.
template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  T get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }
  // Runs f(T&) under the lock and answers what f answers.
  template <typename F>
  auto with(F&& f) -> std::invoke_result_t<F, T&> {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::mutex mu_;
  T value_{};  // guarded by mu_
};

// The parent session and the PIN lock-out, in memory only (a restart ends both).
struct ParentAuth {
  std::optional<std::string> recovery_answer;  // the last secret answer that matched
  std::optional<MonoTime> session_until;       // end of the parent session; past = none
  std::optional<MonoTime> locked_until;        // end of the PIN lock-out; past = none
  uint32_t failed_attempts = 0;                // consecutive failures, saturating
};

class AppState {
 public:
  explicit AppState(std::shared_ptr<Database> database);

  std::shared_ptr<Database> db;
  std::shared_ptr<Guarded<bool>> quit_allowed;
  std::shared_ptr<Guarded<bool>> overlay_mode;
  std::shared_ptr<Guarded<std::optional<std::string>>> active_profile_id;
  std::shared_ptr<Guarded<bool>> frontend_is_ready;
  std::shared_ptr<std::atomic<bool>> sync_in_progress;
  std::shared_ptr<Guarded<ParentAuth>> parent_auth;
};

inline constexpr const char* kNoActiveProfileText = "No active profile";

// A copy of the active profile id, or "No active profile".
Result<std::string> require_active_profile(const AppState& state);

}  // namespace holvanta
