// The parent's screen lock of a profile (`profile_screen_lock`, one row per profile).
//
// `save_screen_lock` reads the stored row and writes the new one under one hold of the database
// lock, so an unlock recorded on the device between the two is never overwritten.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/database.hpp"
#include "util/wire.hpp"

namespace holvanta {

struct ScreenLock {
  bool locked = false;  // any non-zero stored integer means locked
  std::optional<std::string> message;
  std::optional<std::string> locked_at;   // RFC 3339, as the backend reported it
  std::optional<std::string> cleared_at;  // RFC 3339, last unlock with the PIN on the device

  bool operator==(const ScreenLock&) const = default;
};

// What the page reads of it (`get_screen_lock`): the unlock time stays on the device.
template <>
struct WireRecord<ScreenLock> {
  static constexpr std::string_view name = "ScreenLock";
  static constexpr auto fields = std::tuple{
      wire_field("locked", &ScreenLock::locked),
      wire_field("message", &ScreenLock::message),
      wire_field("lockedAt", &ScreenLock::locked_at),
  };
};

// The default record (unlocked, nothing else) when the profile has no row.
Result<ScreenLock> load_screen_lock(Database& db, std::string_view profile_id);
// Stores the lock state pulled from the backend. True when an incoming lock was refused because
// the device was unlocked at or after its locked-at time (the caller then clears it remotely).
Result<bool> save_screen_lock(Database& db, std::string_view profile_id, bool locked,
                              const std::optional<std::string>& message, const std::optional<std::string>& locked_at);
// Records an unlock with the PIN: locked 0, cleared_at set, message and locked_at kept.
Status mark_screen_unlocked(Database& db, std::string_view profile_id, std::string_view cleared_at);

}  // namespace holvanta
