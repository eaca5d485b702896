#include "monitor/media_owner.hpp"

#include <algorithm>
#include <array>

#include "util/text.hpp"

namespace holvanta {
namespace {

constexpr std::array<std::string_view, 41> kOwners = {
    "chrome",
    "google chrome",
    "chromium",
    "msedge",
    "microsoft edge",
    "firefox",
    "opera",
    "opera_gx",
    "brave",
    "brave browser",
    "vivaldi",
    "browser",
    "yandex",
    "arc",
    "safari",
    "iexplore",
    "duckduckgo",
    "zen",
    "vlc",
    "mpv",
    "iina",
    "mpc-hc",
    "mpc-hc64",
    "mpc-be",
    "mpc-be64",
    "potplayermini",
    "potplayermini64",
    "kmplayer",
    "kmplayer64",
    "wmplayer",
    "microsoft.media.player",
    "video.ui",
    "quicktime player",
    "tv",
    "netflix",
    "primevideo",
    "disneyplus",
    "plex",
    "stremio",
    "kodi",
    "zoom",
};

constexpr std::array<std::string_view, 12> kOwnerPrefixes = {
    "com.apple.webkit", "google chrome", "microsoft edge", "brave browser", "opera",    "firefox",
    "vivaldi",          "yandex",        "arc helper",     "zoom",          "ms-teams", "teams",
};

constexpr std::array<std::string_view, 4> kCallApps = {"webex", "skype", "microsoft teams", "facetime"};

bool contains(auto const& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

std::string media_owner_name(std::string_view path) {
  const std::string valid = valid_utf8(path);
  const auto cut = valid.find_last_of("/\\");
  std::string name =
      utf8_lower(cut == std::string::npos ? std::string_view(valid) : std::string_view(valid).substr(cut + 1));
  if (name.size() >= 4 && name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

bool is_media_owner(std::string_view name) {
  if (contains(kOwners, name) || contains(kCallApps, name)) return true;
  return std::any_of(kOwnerPrefixes.begin(), kOwnerPrefixes.end(),
                     [&](std::string_view prefix) { return name.starts_with(prefix); });
}

std::optional<std::string> find_media_owner(const std::vector<PowerAssertionHolder>& holders) {
  for (const auto& holder : holders) {
    if (holder.executable_path.empty()) continue;
    std::string name = media_owner_name(holder.executable_path);
    if (is_media_owner(name)) return name;
  }
  return std::nullopt;
}

}  // namespace holvanta
