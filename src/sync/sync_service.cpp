#include "sync/sync_service.hpp"

#include "store/app_state.hpp"
#include "store/device_config.hpp"

namespace holvanta {

std::optional<SyncService> service_from(const DeviceConfig& config, std::shared_ptr<Transport> http) {
  if (!config.paired()) return std::nullopt;
  auto client = client_from_config(config, std::move(http));
  return new_sync_service(std::move(client), *config.device_id);
}

Result<std::optional<SyncService>> load_sync_service(AppState& state, std::shared_ptr<Transport> http) {
  auto config = load_device_config(*state.db);
  if (!config) return std::unexpected(config.error());
  return service_from(*config, std::move(http));
}

std::optional<SyncService> sync_service_from_config(Database& db, std::shared_ptr<Transport> http) {
  auto config = load_device_config(db);
  if (!config) return std::nullopt;
  return service_from(*config, std::move(http));
}

}  // namespace holvanta
