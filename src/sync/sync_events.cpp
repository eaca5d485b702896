#include "sync/sync_events.hpp"

#include "core/handle.hpp"
#include "shell/shell.hpp"
#include "util/json.hpp"

namespace holvanta {

void emit_cloud_changed(const AppHandle& app, const std::vector<std::string>& domains,
                        const std::optional<std::string>& active_profile_id) {
  if (!app.shell) return;
  emit_wire_event(*app.shell, kCloudChanged, CloudChanged{domains, active_profile_id});
}

void emit_device_unpaired(const AppHandle& app) {
  if (app.shell) emit_wire_event(*app.shell, kDeviceUnpaired, WireNull{});
}

}  // namespace holvanta
