#include "monitor/installed_apps.hpp"

#include <algorithm>

#include "monitor/foreground.hpp"
#include "platform/platform.hpp"
#include "util/text.hpp"

namespace holvanta {
namespace {

Json optional_text(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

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

Json installed_app_to_json(const InstalledApp& app) {
  Json j;
  j["app_id"] = app.app_id;
  j["display_name"] = app.display_name;
  j["publisher"] = optional_text(app.publisher);
  j["platform"] = app.platform;
  j["exe_path"] = optional_text(app.exe_path);
  j["icon_url"] = optional_text(app.icon_url);
  j["category"] = optional_text(app.category);
  return j;
}

}  // namespace holvanta
