// Command bodies of the sync commands and of pairing (the web interface's cloud commands).
//
// - `periodic_sync`, `sync_with_cloud`: one full pass now, under AppState's sync-in-progress flag
//   (taken by compare-and-swap; "Sync already in progress" when taken). Guard errors: the store's
//   text, "Device not registered", "Missing device configuration". They answer a SyncResult
//   {"success","settingsUpdated","scheduleEntries","timeAdded","error","activeProfileId"}.
//   `sync_with_cloud` reports a failed step inside the result and unpairs (clearing the
//   registration, "device-unpaired") when the failure names "Device not found" or "NotRegistered".
//   Both run the step set start-up composed, each in its own order (sync/sync_drivers.hpp).
// - `request_sync`: raises 0x01f ("all" false) or 0x1ff; answers null.
// - `get_realtime_status`: {"connected": bool}.
// - `pair_device`: refuses a backend URL that is not https (plain http only to a loopback host)
//   with a failed PairingResult, then pairs (family/pairing.hpp).
// - `unpair_device`: needs parent authorisation ("parent_auth_required"), then unpairs.
#pragma once

#include <optional>

#include "family/pairing.hpp"
#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;
class AppState;
class ActivityMonitor;

Result<Json> periodic_sync(const AppHandle& app, AppState& state);
Result<Json> sync_with_cloud(const AppHandle& app, AppState& state);
Result<Json> request_sync(const AppHandle& app, std::optional<bool> all);
Result<Json> get_realtime_status(const AppHandle& app);
Result<Json> pair_device(const AppHandle& app, AppState& state, const PairingRequest& request);
Result<Json> unpair_device(const AppHandle& app, AppState& state, ActivityMonitor& monitor);

}  // namespace holvanta
