#include "monitor/installed_apps.hpp"

#include <algorithm>

#include "monitor/foreground.hpp"
#include "platform/platform.hpp"
#include "util/text.hpp"

namespace holvanta {
std::vector<InstalledApp> enumerate_installed_apps(Platform& platform) {
  std::vector<InstalledApp> apps;
  for (auto& entry : platform.installed_apps()) {
    if (entry.bundle_id.empty()) continue;
    InstalledApp app;
    const std::string bundle = valid_utf8(entry.bundle_id);
    app.app_id = std::string(kBundleIdPrefix) + bundle;
    app.display_name = valid_utf8(entry.name);
    if (entry.publisher) app.publisher = valid_utf8(*entry.publisher);
    if (!entry.path.empty() && is_valid_utf8(entry.path)) app.exe_path = entry.path;  // icons are not URLs here
    apps.push_back(std::move(app));
  }
  std::stable_sort(apps.begin(), apps.end(),
                   [](const InstalledApp& a, const InstalledApp& b) { return a.app_id < b.app_id; });
  apps.erase(std::unique(apps.begin(), apps.end(),
                         [](const InstalledApp& a, const InstalledApp& b) { return a.app_id == b.app_id; }),
             apps.end());
  return apps;
}

}  // namespace holvanta
