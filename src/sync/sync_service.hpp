// Building a sync service from the stored device configuration.
//
// - `load_sync_service`: the store's error text, or none (the device is not usable for cloud
//   calls: not registered, or the device id or token missing), or a service.
// - `sync_service_from_config`: the same, but none also when the store fails.
// Neither checks that the stored URL and key are non-empty; an empty URL makes every request fail
// with RequestError. Each call builds a fresh client; nothing is shared between passes.
#pragma once

#include <optional>

#include "sync/supabase_client.hpp"
#include "util/error.hpp"

namespace holvanta {

class AppState;
class Database;
struct DeviceConfig;

std::optional<SyncService> service_from(const DeviceConfig& config, std::shared_ptr<Transport> http);
Result<std::optional<SyncService>> load_sync_service(AppState& state, std::shared_ptr<Transport> http);
std::optional<SyncService> sync_service_from_config(Database& db, std::shared_ptr<Transport> http);

}  // namespace holvanta
