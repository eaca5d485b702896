#include "monitor/foreground.hpp"

#include <algorithm>
#include <array>

#include "util/text.hpp"

namespace holvanta {

bool is_lock_screen_id(std::string_view app_id) {
  static constexpr std::array<std::string_view, 4> kLockScreenIds = {"win:exe:lockapp.exe", "win:exe:logonui.exe",
                                                                     "mac:bundle:com.apple.ScreenSaver.Engine",
                                                                     "mac:bundle:com.apple.loginwindow"};
  return std::find(kLockScreenIds.begin(), kLockScreenIds.end(), app_id) != kLockScreenIds.end();
}

std::optional<ForegroundApp> foreground_app_from(const std::optional<FrontmostApp>& front) {
  if (!front || front->bundle_id.empty()) return std::nullopt;
  const std::string bundle = valid_utf8(front->bundle_id);
  ForegroundApp app;
  app.app_id = std::string(kBundleIdPrefix) + bundle;
  app.display_name = front->name.empty() ? bundle : valid_utf8(front->name);
  if (!front->path.empty()) app.path = front->path;
  if (front->pid > 0) {
    app.pid = front->pid;
    app.start_time = front->start_time;
  }
  for (const auto& alias : front->aliases) {
    if (!alias.empty()) app.aliases.push_back(std::string(kBundleIdPrefix) + valid_utf8(alias));
  }
  return app;
}

std::optional<ForegroundAppView> foreground_app_view(const std::optional<ForegroundApp>& app) {
  if (!app) return std::nullopt;
  return ForegroundAppView{app->app_id, app->display_name, kPlatformName};
}

}  // namespace holvanta
