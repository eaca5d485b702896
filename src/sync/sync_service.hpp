// The one way a command or a step reaches the backend for this device: whether the stored
// configuration lets it speak for itself, and the client or sync service built from it.
//
// - `pairing_of`: Paired when the configuration is registered and holds a device id and a device
//   token; Incomplete when registered without one of them; NotRegistered otherwise. Every check of
//   "is this device paired" is this one; commands word the two refusals with their own texts
//   (`require_paired` gives "Device not registered" and "Missing device configuration").
// - `backend_client`: the client of the stored URL and key, with the stored token when there is
//   one, or of a URL and key alone (pairing, usage events); its transport comes from the process's
//   factory (`new_transport`).
// - `paired_client`, `paired_service`: the same for a paired device only; none otherwise, and then
//   nothing that needs the device must be sent.
// - `load_sync_service`: the store's error, or none (not paired), or the service;
//   `sync_service_from_config`: the same, but none also when the store fails.
// None checks that the stored URL and key are non-empty; an empty URL makes every request fail
// with RequestError. Each call builds a fresh client; nothing is shared between passes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/process_state.hpp"
#include "sync/supabase_client.hpp"
#include "util/error.hpp"

namespace holvanta {

class AppState;
class Database;
struct DeviceConfig;

enum class Pairing { NotRegistered, Incomplete, Paired };
Pairing pairing_of(const DeviceConfig& config);

inline constexpr const char* kDeviceNotRegisteredText = "Device not registered";
inline constexpr const char* kMissingDeviceConfigText = "Missing device configuration";
Status require_paired(const DeviceConfig& config);

SupabaseClient backend_client(const DeviceConfig& config, const TransportFactory& factory);
SupabaseClient backend_client(std::string url, std::string anon_key, const TransportFactory& factory);
std::optional<SupabaseClient> paired_client(const DeviceConfig& config, const TransportFactory& factory);
std::optional<SyncService> paired_service(const DeviceConfig& config, const TransportFactory& factory);

// The same over a given transport (tests, a transport shared by one pass).
std::optional<SyncService> service_from(const DeviceConfig& config, std::shared_ptr<Transport> http);
Result<std::optional<SyncService>> load_sync_service(AppState& state, std::shared_ptr<Transport> http);
std::optional<SyncService> sync_service_from_config(Database& db, std::shared_ptr<Transport> http);

}  // namespace holvanta
