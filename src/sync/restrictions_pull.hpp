// The restrictions pull: the parent's application rules for the active child, handed to the
// activity monitor, which then blocks exactly the rules of mode "block".
//
// - `fetch_app_restrictions`: RPC "device_fetch_app_restrictions"; the reply must be a JSON array
//   (anything else is RequestError).
// - `parse_restriction_row`: a row is taken only when it is an object whose "app_id",
//   "display_name" and "mode" are strings; "app_match" is kept when it is a string.
// - `pull_restrictions`: without an active profile nothing is asked and the rules stay; a failed
//   fetch is printed to the error stream ("[Sync] restrictions pull failed: {}") and the rules
//   stay; otherwise the accepted rows replace the rules (an empty list lifts every block).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/activity_types.hpp"
#include "sync/supabase_client.hpp"
#include "util/json.hpp"

namespace holvanta {

class ActivityMonitor;

SbResult<std::vector<Json>> fetch_app_restrictions(const SyncService& service, std::string_view child_id);
std::optional<Restriction> parse_restriction_row(const Json& row);
std::vector<Restriction> parse_restriction_rows(const std::vector<Json>& rows);
void pull_restrictions(const SyncService& service, const std::optional<std::string>& active_profile,
                       ActivityMonitor* monitor);

}  // namespace holvanta
