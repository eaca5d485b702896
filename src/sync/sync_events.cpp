#include "sync/sync_events.hpp"

#include "core/handle.hpp"
#include "shell/shell.hpp"
#include "util/json.hpp"

namespace holvanta {

void emit_cloud_changed(const AppHandle& app, const std::vector<std::string>& domains,
                        const std::optional<std::string>& active_profile_id) {
  if (!app.shell) return;
  Json payload = {{"domains", domains}, {"activeProfileId", json_or_null(active_profile_id)}};
  app.shell->emit("cloud-changed", payload);
}

void emit_device_unpaired(const AppHandle& app) {
  if (app.shell) app.shell->emit("device-unpaired", nullptr);
}

}  // namespace holvanta
