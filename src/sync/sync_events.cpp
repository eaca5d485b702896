#include "sync/sync_events.hpp"

#include "util/json.hpp"

namespace holvanta {

void emit_cloud_changed(const EventSink& emit, const std::vector<std::string>& domains,
                        const std::optional<std::string>& active_profile_id) {
  emit_event(emit, kCloudChanged, CloudChanged{domains, active_profile_id});
}

void emit_device_unpaired(const EventSink& emit) { emit_event(emit, kDeviceUnpaired, WireNull{}); }

}  // namespace holvanta
