// Usage statistics for the parent's statistics pages, over a range of "%Y-%m-%d" dates (both
// included, compared as text) for the active profile.
//
// - `get_usage_stats`: this device's usage logs dated within the range, newest start first; an open
//   log is included with "endTime" null. Main thread; one statement under the database lock.
// - `get_usage_history`: the backend's minutes per day (all the child's devices), as
//   [{"date","minutes"}]; malformed day entries are left out. Runs as a task; no lock is held
//   while the backend answers.
// Errors: "No active profile", the store's text, "not_registered" (unpaired; nothing is sent), the
// backend client's texts, the backend's own "error" text or "usage_history_failed".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/json_fwd.hpp"
#include "util/wire.hpp"

namespace holvanta {

struct AppHandle;
class AppState;

// The backend's minutes of one day for the active profile, across the family's devices.
struct UsageDay {
  std::string date;
  double minutes = 0;
};

template <>
struct WireRecord<UsageDay> {
  static constexpr std::string_view name = "UsageDay";
  static constexpr auto fields = std::tuple{
      wire_field("date", &UsageDay::date),
      wire_field("minutes", &UsageDay::minutes),
  };
};

Result<Json> get_usage_stats(AppState& state, std::string_view start_date, std::string_view end_date);
Result<Json> get_usage_history(const AppHandle& app, AppState& state, std::string_view start_date,
                               std::string_view end_date);

// The days of a successful reply of device_get_child_usage, or the failure.
Result<std::vector<UsageDay>> usage_days_from_reply(const Json& reply);

}  // namespace holvanta
