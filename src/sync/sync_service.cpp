#include "sync/sync_service.hpp"

#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "sync/transport.hpp"

namespace holvanta {

Pairing pairing_of(const DeviceConfig& config) {
  if (config.paired()) return Pairing::Paired;
  return config.is_registered ? Pairing::Incomplete : Pairing::NotRegistered;
}

Status require_paired(const DeviceConfig& config) {
  switch (pairing_of(config)) {
    case Pairing::NotRegistered: return fail(kDeviceNotRegisteredText);
    case Pairing::Incomplete: return fail(kMissingDeviceConfigText);
    case Pairing::Paired: break;
  }
  return {};
}

SupabaseClient backend_client(const DeviceConfig& config, const TransportFactory& factory) {
  return client_from_config(config, new_transport(factory));
}

SupabaseClient backend_client(std::string url, std::string anon_key, const TransportFactory& factory) {
  return new_supabase_client(std::move(url), std::move(anon_key), new_transport(factory));
}

std::optional<SupabaseClient> paired_client(const DeviceConfig& config, const TransportFactory& factory) {
  if (pairing_of(config) != Pairing::Paired) return std::nullopt;
  return backend_client(config, factory);
}

std::optional<SyncService> paired_service(const DeviceConfig& config, const TransportFactory& factory) {
  return service_from(config, new_transport(factory));
}

std::optional<SyncService> service_from(const DeviceConfig& config, std::shared_ptr<Transport> http) {
  if (pairing_of(config) != Pairing::Paired) return std::nullopt;
  return new_sync_service(client_from_config(config, std::move(http)), *config.device_id);
}

Result<std::optional<SyncService>> load_sync_service(AppState& state, std::shared_ptr<Transport> http) {
  HV_ASSIGN(auto config, load_device_config(*state.db));
  return service_from(config, std::move(http));
}

std::optional<SyncService> sync_service_from_config(Database& db, std::shared_ptr<Transport> http) {
  auto config = load_device_config(db);
  if (!config) return std::nullopt;
  return service_from(*config, std::move(http));
}

}  // namespace holvanta
