// The events the sync engine sends to the web interface.
//
// - "cloud-changed" {"domains": [...in pass order, duplicates kept], "activeProfileId": id | null}
// - "device-unpaired" null
// Emission goes through the application handle's shell, from any thread; a missing shell or a
// failed emit is ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace holvanta {

struct AppHandle;

void emit_cloud_changed(const AppHandle& app, const std::vector<std::string>& domains,
                        const std::optional<std::string>& active_profile_id);
void emit_device_unpaired(const AppHandle& app);

}  // namespace holvanta
