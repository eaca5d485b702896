// The application in front, as the activity monitor, the session guard and the site tracker see it.
//
// Application ids are "mac:bundle:{}" filled with the platform's application id (the id scheme is
// the platform's, see src/platform/platform.hpp); "win:exe:" ids occur only in rules and kill
// requests. Four ids mean the lock screen, the screen saver or the login window and count as
// nothing in front; they are compared byte for byte.
// Pure; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "util/json.hpp"
#include "util/wire.hpp"

namespace holvanta {

inline constexpr std::string_view kBundleIdPrefix = "mac:bundle:";
inline constexpr std::string_view kExeIdPrefix = "win:exe:";
inline constexpr const char* kPlatformName = "macos";

struct ForegroundApp {
  std::string app_id;
  std::string display_name;  // the localised name; the application id's bundle part when it has none
  std::optional<std::string> path;
  std::optional<int32_t> pid;        // present only when above 0
  uint64_t start_time = 0;           // of the process `pid` names, so a kill reaches no later one; 0 unknown
  std::vector<std::string> aliases;  // other ids of the same application, "mac:bundle:{}" too

  bool operator==(const ForegroundApp&) const = default;
};

bool is_lock_screen_id(std::string_view app_id);

// None when nothing is in front or the application has no id. Names are made valid UTF-8.
std::optional<ForegroundApp> foreground_app_from(const std::optional<FrontmostApp>& front);

// The application in front as the page sees it.
struct ForegroundAppView {
  std::string app_id;
  std::string display_name;
  std::string platform = kPlatformName;
};

template <>
struct WireRecord<ForegroundAppView> {
  static constexpr std::string_view name = "ForegroundApp";
  static constexpr auto fields = std::tuple{
      wire_field("appId", &ForegroundAppView::app_id),
      wire_field("displayName", &ForegroundAppView::display_name),
      wire_field("platform", &ForegroundAppView::platform),
  };
};

std::optional<ForegroundAppView> foreground_app_view(const std::optional<ForegroundApp>& app);

// The view's JSON, or null.
inline Json serialize_foreground_app(const std::optional<ForegroundApp>& app) {
  return wire_json(foreground_app_view(app));
}

}  // namespace holvanta
