// The events the monitors send the web interface, with their payloads (util/wire.hpp). Emitters
// name them here; the page's types of them are generated from the command map.
#pragma once

#include <optional>
#include <string>

#include "monitor/foreground.hpp"
#include "util/wire.hpp"

namespace holvanta {

// A blocked application that the activity monitor ended (snake_case, like the rules).
struct BlockedAppKilled {
  std::string app_id;
  std::string display_name;
};

template <>
struct WireRecord<BlockedAppKilled> {
  static constexpr std::string_view name = "BlockedAppKilled";
  static constexpr auto fields = std::tuple{
      wire_field("app_id", &BlockedAppKilled::app_id),
      wire_field("display_name", &BlockedAppKilled::display_name),
  };
};

inline constexpr WireEvent<std::optional<ForegroundAppView>> kForegroundAppChanged{"foreground-app-changed"};
inline constexpr WireEvent<BlockedAppKilled> kBlockedAppKilled{"blocked-app-killed"};
inline constexpr WireEvent<bool> kSessionLockChanged{"session-lock-changed"};
inline constexpr WireEvent<bool> kIdlePauseChanged{"idle-pause-changed"};
// "new-day" after the turn of the day, "expired" when the budget ran out.
inline constexpr WireEvent<std::string> kDailyStateChanged{"daily-state-changed"};

}  // namespace holvanta
