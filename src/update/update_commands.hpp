// The commands of self-update; both run as tasks, take no arguments and use the flow that start-up
// put in `SelfUpdateSlot` (without one they answer "Self-update is not available").
//
// - `check_for_update`: null when nothing newer is published, else {version, currentVersion, body,
//   date} with the release date as "2025-06-01 9:30:00.0 +00:00:00" (null when the feed has none);
//   a failed check answers its error text.
// - `install_update`: checks; false with nothing newer; otherwise installs (update/self_update.hpp)
//   and answers true when that returns without error, which after a real install only happens when
//   another install was already running, since a successful one restarts the process. A failed
//   check or install answers its text.
#pragma once

#include "core/command_spec.hpp"
#include "core/handle.hpp"
#include "update/updater.hpp"
#include "util/error.hpp"
#include "util/json.hpp"
#include "util/wire.hpp"

namespace holvanta {

Result<Json> check_for_update(const AppHandle& app);
Result<Json> install_update(const AppHandle& app);

// A newer release as `check_for_update` answers it.
struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::optional<std::string> body;
  std::optional<std::string> date;  // "2025-06-01 9:30:00.0 +00:00:00"
};

template <>
struct WireRecord<UpdateOffer> {
  static constexpr std::string_view name = "UpdateOffer";
  static constexpr auto fields = std::tuple{
      wire_field("version", &UpdateOffer::version),
      wire_field("currentVersion", &UpdateOffer::current_version),
      wire_field("body", &UpdateOffer::body),
      wire_field("date", &UpdateOffer::date),
  };
};

UpdateOffer update_offer(const update::UpdateRecord& release);

inline Json update_record_json(const update::UpdateRecord& release) { return wire_json(update_offer(release)); }

}  // namespace holvanta
