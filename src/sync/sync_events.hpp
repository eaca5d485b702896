// The events the sync engine sends to the web interface.
//
// - "cloud-changed" {"domains": [...in pass order, duplicates kept], "activeProfileId": id | null}
// - "device-unpaired" null
// Emission goes through the context's event sink, from any thread; a missing sink or a failed
// emit is ignored.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/wire.hpp"

namespace holvanta {

// Sends one event with its payload to the web interface, from any thread; a failed send is ignored.
using EventSink = std::function<void(std::string_view event, const Json& payload)>;

// Sends a described event through `emit` (nothing without a sink).
template <typename Payload>
void emit_event(const EventSink& emit, const WireEvent<Payload>& event, const std::type_identity_t<Payload>& payload) {
  if (emit) emit(event.name, Wire<Payload>::write(payload));
}

struct CloudChanged {
  std::vector<std::string> domains;
  std::optional<std::string> active_profile_id;
};

template <>
struct WireRecord<CloudChanged> {
  static constexpr std::string_view name = "CloudChanged";
  static constexpr auto fields = std::tuple{
      wire_field("domains", &CloudChanged::domains),
      wire_field("activeProfileId", &CloudChanged::active_profile_id),
  };
};

struct RealtimeStatus {
  bool connected = false;
};

template <>
struct WireRecord<RealtimeStatus> {
  static constexpr std::string_view name = "RealtimeStatus";
  static constexpr auto fields = std::tuple{wire_field("connected", &RealtimeStatus::connected)};
};

inline constexpr WireEvent<CloudChanged> kCloudChanged{"cloud-changed"};
inline constexpr WireEvent<WireNull> kDeviceUnpaired{"device-unpaired"};
// Also the reply of `get_realtime_status`.
inline constexpr WireEvent<RealtimeStatus> kRealtimeStatus{"realtime-status"};

void emit_cloud_changed(const EventSink& emit, const std::vector<std::string>& domains,
                        const std::optional<std::string>& active_profile_id);
void emit_device_unpaired(const EventSink& emit);

}  // namespace holvanta
