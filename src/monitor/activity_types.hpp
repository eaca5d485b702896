// The records that the watchers hand to the sync engine and the commands.
//
// - `ActivitySegment`: one finished stretch with one application in front (whole seconds, UTC
//   instants).
// - `SiteVisit`: one finished visit of a domain in a browser (whole seconds, UTC instants).
// - `ActiveAppUpdate`: the application in front as the parent's pages show it; the application
//   fields are none when nothing is in front (`is_idle` true then).
// - `Restriction`: a rule for an application; only the mode "block" is enforced.
// - `InstalledApp`: one installed application, as the parent chooses from.
// Names come from the operating system and may hold any bytes; whoever sends them out makes them
// valid UTF-8. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/clock.hpp"
#include "util/wire.hpp"

namespace holvanta {

struct ActivitySegment {
  std::string profile_id;
  std::string app_id;
  std::string display_name;
  int64_t duration_seconds = 0;
  WallTime started_at;
  WallTime ended_at;

  bool operator==(const ActivitySegment&) const = default;
};

struct SiteVisit {
  std::string profile_id;
  std::string domain;
  std::string browser;  // the browser's application id
  int64_t duration_seconds = 0;
  WallTime started_at;
  WallTime ended_at;

  bool operator==(const SiteVisit&) const = default;
};

struct ActiveAppUpdate {
  std::optional<std::string> profile_id;
  std::optional<std::string> app_id;
  std::optional<std::string> display_name;
  std::optional<WallTime> since;  // when the application came to the front
  bool is_idle = false;

  bool operator==(const ActiveAppUpdate&) const = default;
};

struct Restriction {
  std::string app_id;
  std::string display_name;
  std::string mode;
  std::optional<std::string> app_match;  // process name to match

  bool operator==(const Restriction&) const = default;
};

template <>
struct WireRecord<Restriction> {
  static constexpr std::string_view name = "Restriction";
  static constexpr auto fields = std::tuple{
      wire_field("app_id", &Restriction::app_id),
      wire_field("display_name", &Restriction::display_name),
      wire_field("mode", &Restriction::mode),
      wire_optional_field("app_match", &Restriction::app_match),
  };
};

struct InstalledApp {
  std::string app_id;  // "mac:bundle:{}"
  std::string display_name;
  std::optional<std::string> publisher;
  std::string platform = "macos";
  std::optional<std::string> exe_path;
  std::optional<std::string> icon_url;
  std::optional<std::string> category;

  bool operator==(const InstalledApp&) const = default;
};

// Application records keep snake_case keys.
template <>
struct WireRecord<InstalledApp> {
  static constexpr std::string_view name = "InstalledApp";
  static constexpr auto fields = std::tuple{
      wire_field("app_id", &InstalledApp::app_id),       wire_field("display_name", &InstalledApp::display_name),
      wire_field("publisher", &InstalledApp::publisher), wire_field("platform", &InstalledApp::platform),
      wire_field("exe_path", &InstalledApp::exe_path),   wire_field("icon_url", &InstalledApp::icon_url),
      wire_field("category", &InstalledApp::category),
  };
};

}  // namespace holvanta
