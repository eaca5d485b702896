#include "config/app_config.hpp"

#include <algorithm>

namespace holvanta {
namespace {

WindowSpec main_window_spec() {
  WindowSpec w;
  w.label = "main";
  w.url = "index.html";
  w.title = std::string(config::kProductName);
  w.width = 1024;
  w.height = 768;
  // Small enough for a 1366 x 768 screen with its panels (the pages scroll); a minimum taller than
  // the screen would leave the bottom of every page out of reach.
  w.min_width = 800;
  w.min_height = 600;
  w.visible = false;  // shown by start-up once the interface is ready
  return w;           // no x/y: centred
}

ContentSecurityPolicy production_policy() {
  return ContentSecurityPolicy{{
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"font-src", {"'self'", "data:"}},
      {"img-src", {"'self'", "data:", "blob:", "https:"}},
      {"connect-src", {"'self'", "ipc:"}},
      {"object-src", {"'none'"}},
      {"base-uri", {"'self'"}},
      {"frame-ancestors", {"'none'"}},
  }};
}

AppConfig build() {
  AppConfig c;
  c.identifier = std::string(config::kIdentifier);
  c.product_name = std::string(config::kProductName);
  c.version = std::string(config::kVersion);
  c.description = std::string(config::kDescription);
  c.package_name = std::string(config::kPackageName);
  c.main_window = main_window_spec();
  c.csp = production_policy();
  c.updater = {{std::string(config::kUpdateEndpoint)}, std::string(config::kUpdatePublicKey)};
  c.opener_schemes = {"mailto", "tel", "http", "https"};
  c.capabilities = {Capability{
      .identifier = "default",
      .windows = {"main"},
      .local_pages_only = true,
      .permissions = {"app", "event", "image", "menu", "path", "resource", "tray", "webview", "window-queries",
                      "autostart", "notification", "opener", "process", "updater"},
  }};
  return c;
}

}  // namespace

const AppConfig& app_config() {
  static const AppConfig config = build();
  return config;
}

bool capability_permits(const AppConfig& config, std::string_view window_label, bool local_page,
                        std::string_view permission) {
  return std::any_of(config.capabilities.begin(), config.capabilities.end(), [&](const Capability& cap) {
    if (cap.local_pages_only && !local_page) return false;
    bool window_ok = std::find(cap.windows.begin(), cap.windows.end(), window_label) != cap.windows.end();
    bool granted = std::find(cap.permissions.begin(), cap.permissions.end(), permission) != cap.permissions.end();
    return window_ok && granted;
  });
}

bool opener_allows(const AppConfig& config, std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return std::find(config.opener_schemes.begin(), config.opener_schemes.end(), scheme) != config.opener_schemes.end();
}

}  // namespace holvanta
