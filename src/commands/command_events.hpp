// The events the command bodies send the web interface, with their payloads (util/wire.hpp).
#pragma once

#include <string>

#include "util/wire.hpp"

namespace holvanta {

// A remote start or stop that was carried out: "start_timer" or "stop_timer".
inline constexpr WireEvent<std::string> kRemoteTimerStateApplied{"remote-timer-state-applied"};
inline constexpr WireEvent<WireNull> kRemoteApplyRestrictions{"remote-apply-restrictions"};
inline constexpr WireEvent<WireNull> kRemoteRefreshApps{"remote-refresh-apps"};
inline constexpr WireEvent<WireNull> kRemoteRefreshRunning{"remote-refresh-running"};

// The system refused the time-expired action; the full-screen cover ends the day instead.
struct ExpiredActionFailed {
  std::string action;
};

template <>
struct WireRecord<ExpiredActionFailed> {
  static constexpr std::string_view name = "ExpiredActionFailed";
  static constexpr auto fields = std::tuple{wire_field("action", &ExpiredActionFailed::action)};
};

inline constexpr WireEvent<ExpiredActionFailed> kExpiredActionFailed{"expired-action-failed"};

}  // namespace holvanta
