#include "monitor/sites.hpp"

#include <algorithm>
#include <iterator>

#include "core/session_flags.hpp"
#include "monitor/activity_monitor.hpp"
#include "platform/platform.hpp"
#include "store/app_state.hpp"
#include "store/profiles.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/text.hpp"

namespace holvanta {
namespace {

constexpr std::chrono::seconds kSwitchEvery{10};
constexpr std::chrono::seconds kPassEvery{2};
constexpr int64_t kVisitRestartSeconds = 300;
constexpr int64_t kMinVisitSeconds = 3;

// The browsers whose address fields are read: the ids the other platforms give them, then the
// ids the same browsers have here (Debian's and the vendors' packages by desktop entry and program
// name, Flatpak ids, Snap entries). The list is compared with ids, never sent anywhere.
constexpr std::string_view kBrowsers[] = {
    "win:exe:chrome.exe",
    "win:exe:msedge.exe",
    "win:exe:firefox.exe",
    "win:exe:opera.exe",
    "win:exe:opera_gx.exe",
    "win:exe:brave.exe",
    "win:exe:vivaldi.exe",
    "win:exe:browser.exe",
    "win:exe:chromium.exe",
    "win:exe:arc.exe",
    "win:exe:zen.exe",
    "win:exe:librewolf.exe",
    "win:exe:waterfox.exe",
    "win:exe:duckduckgo.exe",
    "mac:bundle:com.google.Chrome",
    "mac:bundle:com.google.Chrome.beta",
    "mac:bundle:org.chromium.Chromium",
    "mac:bundle:com.apple.Safari",
    "mac:bundle:com.microsoft.edgemac",
    "mac:bundle:org.mozilla.firefox",
    "mac:bundle:com.operasoftware.Opera",
    "mac:bundle:com.operasoftware.OperaGX",
    "mac:bundle:com.brave.Browser",
    "mac:bundle:com.vivaldi.Vivaldi",
    "mac:bundle:ru.yandex.desktop.yandex-browser",
    "mac:bundle:company.thebrowser.Browser",
    "mac:bundle:app.zen-browser.zen",
    "mac:bundle:io.gitlab.librewolf-community",
    "mac:bundle:com.duckduckgo.macos.browser",
    // Packages: desktop entries, then the programs' own names.
    "mac:bundle:firefox-esr",
    "mac:bundle:firefox",
    "mac:bundle:chromium",
    "mac:bundle:google-chrome",
    "mac:bundle:google-chrome-beta",
    "mac:bundle:google-chrome-unstable",
    "mac:bundle:microsoft-edge",
    "mac:bundle:microsoft-edge-beta",
    "mac:bundle:microsoft-edge-dev",
    "mac:bundle:brave-browser",
    "mac:bundle:brave-browser-beta",
    "mac:bundle:vivaldi-stable",
    "mac:bundle:opera",
    "mac:bundle:yandex-browser",
    "mac:bundle:librewolf",
    "mac:bundle:waterfox",
    "mac:bundle:firefox-bin",
    "mac:bundle:chrome",
    "mac:bundle:msedge",
    "mac:bundle:brave",
    "mac:bundle:vivaldi-bin",
    "mac:bundle:yandex_browser",
    "mac:bundle:org.gnome.Epiphany",
    "mac:bundle:epiphany",
    "mac:bundle:epiphany-browser",
    "mac:bundle:org.kde.falkon",
    "mac:bundle:falkon",
    "mac:bundle:org.kde.konqueror",
    "mac:bundle:konqbrowser",
    "mac:bundle:konqueror",
    "mac:bundle:org.qutebrowser.qutebrowser",
    "mac:bundle:qutebrowser",
    // Flatpak (those the other platforms or the packages share are above).
    "mac:bundle:com.microsoft.Edge",
    "mac:bundle:com.opera.Opera",
    "mac:bundle:app.zen_browser.zen",
    "mac:bundle:net.waterfox.waterfox",
    // Snap.
    "mac:bundle:firefox_firefox",
    "mac:bundle:chromium_chromium",
    "mac:bundle:brave_brave",
    "mac:bundle:opera_opera",
    "mac:bundle:vivaldi_vivaldi-stable",
    "mac:bundle:epiphany_epiphany",
    "mac:bundle:falkon_falkon",
    "mac:bundle:konqueror_konqueror",
    "mac:bundle:qutebrowser_qutebrowser",
};

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool valid_host(std::string_view host) {
  if (host.find('.') == std::string_view::npos || host.size() > 253) return false;
  std::string_view last;
  size_t start = 0;
  for (;;) {
    const size_t dot = host.find('.', start);
    const std::string_view label =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!ascii_alpha(c) && !ascii_digit(c) && c != '-') return false;
    }
    last = label;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return last.size() >= 2 && std::any_of(last.begin(), last.end(), ascii_alpha);
}

}  // namespace

bool is_browser_id(std::string_view app_id) {
  return std::find(std::begin(kBrowsers), std::end(kBrowsers), app_id) != std::end(kBrowsers);
}

std::optional<std::string> host_of(std::string_view address) {
  std::string_view rest = trim_space(address);
  if (rest.empty() || has_space(rest)) return std::nullopt;
  bool has_scheme = false;
  if (const size_t sep = rest.find("://"); sep != std::string_view::npos) {
    std::string scheme(rest.substr(0, sep));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), ascii_lower);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    has_scheme = true;
    rest.remove_prefix(sep + 3);
  }
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    if (!has_scheme) return std::nullopt;
    authority.remove_prefix(at + 1);
  }
  if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (!std::all_of(port.begin(), port.end(), ascii_digit)) return std::nullopt;
    authority = authority.substr(0, colon);
  }
  while (!authority.empty() && authority.back() == '.') authority.remove_suffix(1);
  std::string host(authority);
  std::transform(host.begin(), host.end(), host.begin(), ascii_lower);
  if (host.starts_with("www.")) host.erase(0, 4);
  if (!valid_host(host)) return std::nullopt;
  return host;
}

bool is_site_tracking_enabled(AppState& state) {
  auto profile = state.active_profile_id->get();
  if (!profile) return false;
  auto settings = load_profile_settings(*state.db, *profile);
  return settings && settings->track_sites;
}

SiteTracker::SiteTracker(AppState& state, ActivityMonitor& monitor, Platform& platform, const Clock& clock,
                         SessionFlags& flags)
    : state_(state), monitor_(monitor), platform_(platform), clock_(clock), flags_(flags) {}

std::optional<SiteTracker::Visit> SiteTracker::observe_domain() {
  if (!tracking_.value_or(false) || flags_.os_session_locked.load()) return std::nullopt;
  auto profile = state_.active_profile_id->get();
  if (!profile) return std::nullopt;
  auto app = monitor_.current_foreground_app();
  if (!app || !app->pid) return std::nullopt;
  if (!is_browser_id(app->app_id) && std::none_of(app->aliases.begin(), app->aliases.end(), is_browser_id)) {
    return std::nullopt;
  }
  if (!platform_.accessibility_trusted()) return std::nullopt;

  const AddressFieldRead read = platform_.browser_address_field(*app->pid);
  Visit seen{*profile, app->app_id, {}, {}};
  switch (read.outcome) {
    case AddressFieldRead::Outcome::NoAccess: return std::nullopt;
    case AddressFieldRead::Outcome::Unreadable:
      // The visit goes on while the field cannot be read, as while a new address is typed.
      if (current_ && current_->profile_id == seen.profile_id && current_->browser == seen.browser) {
        seen.domain = current_->domain;
        return seen;
      }
      return std::nullopt;
    case AddressFieldRead::Outcome::Text:
      if (auto host = host_of(read.text)) {
        seen.domain = std::move(*host);
        return seen;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::chrono::nanoseconds SiteTracker::next_wait() const {
  if (tracking_.value_or(true) || current_ || !previous_ || !switch_read_at_) return kPassEvery;
  const auto due = *switch_read_at_ + kSwitchEvery - previous_->since_boot;
  return std::max<std::chrono::nanoseconds>(due, kPassEvery);
}

void SiteTracker::end_visit(WallTime end, int64_t min_seconds, std::vector<SiteVisit>& batch) {
  if (!current_) return;
  const int64_t duration = whole_seconds(current_->started_at, end);
  if (duration >= min_seconds) {
    batch.push_back({current_->profile_id, current_->domain, current_->browser, duration, current_->started_at, end});
  }
  current_.reset();
}

void SiteTracker::tick() {
  const TickReading reading = read_tick(clock_);
  const WallTime now = reading.wall;

  if (!switch_read_at_ || reading.since_boot - *switch_read_at_ >= kSwitchEvery) {
    const bool on = is_site_tracking_enabled(state_);
    if (tracking_ != on) {
      log::info(log_target::kSites, "[Sites] tracking {} ({})", on ? "on" : "off",
                platform_.accessibility_trusted() ? "ok" : "needs_permission");
    }
    tracking_ = on;
    switch_read_at_ = reading.since_boot;
  }

  std::vector<SiteVisit> batch;
  if (previous_ && step_between(*previous_, reading).is_break()) end_visit(previous_->wall, kMinVisitSeconds, batch);
  previous_ = reading;

  std::optional<Visit> seen = observe_domain();
  if (current_ && seen && current_->profile_id == seen->profile_id && current_->browser == seen->browser &&
      current_->domain == seen->domain) {
    if (whole_seconds(current_->started_at, now) >= kVisitRestartSeconds) {
      Visit next = *current_;
      end_visit(now, 0, batch);
      next.started_at = now;
      current_ = std::move(next);
    }
  } else {
    end_visit(now, kMinVisitSeconds, batch);
    if (seen) {
      seen->started_at = now;
      current_ = std::move(seen);
    }
  }
  for (auto& visit : batch) monitor_.site_visits().push(std::move(visit));
}

}  // namespace holvanta
