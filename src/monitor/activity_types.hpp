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

}  // namespace holvanta
