// A browser from Debian's packages (firefox-esr) on a private desktop with the accessibility bus:
// the platform reads its address field, and the watchers, ticked as the program ticks them, record
// a visit of the site it shows under the browser's id.
//
//   holvanta_browser_visit_test <browser program>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/session_flags.hpp"
#include "gui/desktop_world.hpp"
#include "monitor/activity_monitor.hpp"
#include "monitor/activity_tick.hpp"
#include "monitor/monitor_effects.hpp"
#include "monitor/sites.hpp"
#include "platform/linux/linux_platform.hpp"
#include "process_support.hpp"
#include "store/app_state.hpp"
#include "store/database.hpp"
#include "store/profiles.hpp"
#include "support/scoped_env.hpp"
#include "support/silent_effects.hpp"
#include "support/temp_dir.hpp"
#include "util/json.hpp"

using namespace holvanta;
using namespace holvanta::guitest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using NoEffects = holvanta::testing::SilentEffects;

// A free port on loopback.
int free_port() {
  for (int port = 47700; port < 47800; ++port) {
    const std::string probe = "python3 -c 'import socket; s=socket.socket(); s.bind((\"127.0.0.1\", " +
                              std::to_string(port) + "))' 2>/dev/null";
    if (std::system(probe.c_str()) == 0) return port;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto browser = path_under_test(argc, argv, "<browser program>");
  if (!browser) return 2;
  Checks check;
  testing::TempDir dir("holvanta-browser");
  PrivateDesktop desktop;
  if (!came_up(desktop)) return 1;
  // GTK applications join the accessibility bus unless told not to; the browser's own switch.
  testing::ScopedEnv env{
      {"NO_AT_BRIDGE", std::nullopt}, {"GNOME_ACCESSIBILITY", "1"}, {"HOME", (dir.path() / "home").string()}};
  // The machine's desktop entries, so the browser is named as an installed application is.
  env.set("XDG_DATA_HOME", (dir.path() / "data").string()).set("XDG_DATA_DIRS", "/usr/share");
  check(std::system("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                    "--method org.a11y.Bus.GetAddress >/dev/null") == 0,
        "the session bus starts the accessibility bus");

  // A page on loopback under a name the browser resolves to it.
  const fs::path site = dir.path() / "site";
  fs::create_directories(site);
  std::ofstream(site / "index.html") << "<!doctype html><title>Quiet page</title><p>hello</p>\n";
  const int port = free_port();
  check(port > 0, "a free port on loopback");
  const pid_t server = desktop.start_detached({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1",
                                               "--directory", site.string(), std::to_string(port)});
  const std::string host = "quiet.holvanta.localhost";
  const std::string url = "http://" + host + ":" + std::to_string(port) + "/index.html";

  // A fresh profile: no first-run pages, no proxy, the name above on loopback.
  const fs::path profile = dir.path() / "profile";
  fs::create_directories(profile);
  std::ofstream(profile / "user.js") << "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                                        "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                                        "user_pref(\"startup.homepage_welcome_url\", \"\");\n"
                                        "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                                        "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                                        "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                                        "user_pref(\"network.proxy.type\", 0);\n"
                                        "user_pref(\"network.dns.localDomains\", \""
                                     << host << "\");\n";
  const pid_t firefox = desktop.start_detached({*browser, "--no-remote", "--profile", profile.string(), url});
  check(firefox > 0, "the browser starts");

  auto platform = make_linux_platform(nullptr);
  AddressFieldRead read;
  const bool readable = eventually(
      [&] {
        auto front = platform->frontmost_app();
        if (!front || front->pid <= 0) return false;
        read = platform->browser_address_field(front->pid);
        return read.outcome == AddressFieldRead::Outcome::Text && read.text.find(host) != std::string::npos;
      },
      kStartDeadline, 500ms);
  std::cout << "address field: \"" << read.text << "\"" << std::endl;
  check(readable, "the browser in front has its address field read over the accessibility bus");
  auto front = platform->frontmost_app();
  std::cout << "in front: " << (front ? front->bundle_id : std::string("nothing")) << std::endl;

  // The watchers as the program runs them, with site tracking on for the child in front.
  const std::string child = "browsing-child";
  auto db = open_database(dir.path() / "store");
  ProfileSettings tracked;
  tracked.profile_id = child;
  tracked.track_sites = true;
  check(db && upsert_profile(**db, child, "Child", std::nullopt) && save_profile_settings(**db, tracked),
        "a store with the child's profile, site tracking on");
  if (!db) return check.finish();
  auto state = std::make_shared<AppState>(std::move(*db));
  state->active_profile_id->set(child);
  auto clock = system_clock();
  SessionFlags flags;
  NoEffects effects;
  ActivityMonitor monitor(clock);
  set_monitor_profile(monitor, child);
  ActivityTicker activity(monitor, *platform, *clock, effects);
  SiteTracker sites(*state, monitor, *platform, *clock, flags);
  auto tick = [&] {
    activity.tick();
    sites.tick();
  };
  const auto started = std::chrono::steady_clock::now();
  // A visit lasts from the first pass that sees the site; one of three seconds or more is kept.
  check(eventually(
            [&] {
              tick();
              return std::chrono::steady_clock::now() - started >= 5s;
            },
            60s, 1s),
        "the watchers tick while the page is in front");
  desktop.stop(firefox);
  tick();  // nothing in front: the visit ends
  const auto visits = take_site_visits(monitor);
  for (const auto& v : visits)
    std::cout << "visit: " << v.domain << " in " << v.browser << ", " << v.duration_seconds << " s" << std::endl;
  check(visits.size() == 1 && visits[0].domain == host && visits[0].browser == "mac:bundle:firefox-esr" &&
            visits[0].duration_seconds >= 3 && visits[0].profile_id == child,
        "one visit of the page's host is recorded under the browser's id");
  desktop.stop(server);
  return check.finish();
}
