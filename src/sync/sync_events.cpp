#include "sync/sync_events.hpp"

#include <nlohmann/json.hpp>

#include "core/handle.hpp"
#include "shell/shell.hpp"

namespace holvanta {

void emit_cloud_changed(const AppHandle& app, const std::vector<std::string>& domains,
                        const std::optional<std::string>& active_profile_id) {
  if (!app.shell) return;
  nlohmann::json payload = {{"domains", domains},
                            {"activeProfileId", active_profile_id ? nlohmann::json(*active_profile_id) : nlohmann::json()}};
  app.shell->emit("cloud-changed", payload);
}

void emit_device_unpaired(const AppHandle& app) {
  if (app.shell) app.shell->emit("device-unpaired", nullptr);
}

}  // namespace holvanta
