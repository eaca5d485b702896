// The configuration built into the program: identity, the main window, the content-security
// policy, the update endpoint and its signature key, the opener's URL scope and the one capability.
//
// Every value is a constant; nothing reads a file, an option or the environment. `app_config()`
// builds the record once (thread-safe) and hands out a reference that lives for the process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/csp.hpp"
#include "config/version.hpp"
#include "shell/shell.hpp"

namespace holvanta {

struct AssetTable;

namespace config {

inline constexpr std::string_view kIdentifier = "com.quarnivel.holvanta";
inline constexpr std::string_view kProductName = "Holvanta";
inline constexpr std::string_view kDescription = "Crossplatform parental control application";
inline constexpr std::string_view kPackageName = "holvanta";

// The self-update feed. The endpoint is the release host's manifest; the key is the public half
// of the release signing key pair (a minisign public key file, base64 of its two lines).
inline constexpr std::string_view kUpdateHost = "releases.quarnivel.com";
inline constexpr std::string_view kUpdateEndpoint = "https://releases.quarnivel.com/latest.json";
inline constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRkYzQkNFRDMwNDJEQjkyNApSV1FrdVMwRTA4NDcveW53aUR2ZnFn"
    "WE9nSFVxWldPN2JDVTdycjgyZkRLcHM1NjhPZFY3K1Rmdgo=";

// Whether the release host publishes updates for this build. Its host and key above are
// placeholders until a release key exists: until then the program asks no feed, and a check says
// that updates are not configured rather than that the host cannot be reached.
inline constexpr bool kUpdatesPublished = false;

// The key of the default window icon (32 × 32 RGBA) in `embedded_app_icons()`.
inline constexpr std::string_view kWindowIconKey = "/32x32.png";

// The scheme and origin under which the embedded pages are served.
inline constexpr std::string_view kAssetScheme = "holvanta";
inline constexpr std::string_view kAssetOrigin = "holvanta://localhost";

// Shell operations a page may call beside the agent's own commands, by permission name.
inline constexpr std::string_view kPermissionApp = "app";

}  // namespace config

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

// Which shell operations a page may call: the windows it applies to, whether only the program's own
// pages, and the permission sets granted.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  bool local_pages_only = true;
  std::vector<std::string> permissions;
};

struct AppConfig {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::string description;
  std::string package_name;
  WindowSpec main_window;
  ContentSecurityPolicy csp;
  UpdaterConfig updater;
  std::vector<std::string> opener_schemes;  // "mailto", "tel", "http", "https"
  std::vector<Capability> capabilities;
};

const AppConfig& app_config();

// True when a page in window `window_label` (a local page or not) holds `permission`.
bool capability_permits(const AppConfig& config, std::string_view window_label, bool local_page,
                        std::string_view permission);

// True when the opener may hand this URL to the system: its scheme is one of `opener_schemes`.
bool opener_allows(const AppConfig& config, std::string_view url);

}  // namespace holvanta
