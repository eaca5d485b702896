// The desktop shell on Linux: GTK 3 windows with WebKitGTK web views, an AppIndicator tray icon.
//
// What it adds to the `Shell` contract (src/shell/shell.hpp):
// - `run` first claims the single instance (desktop/single_instance.hpp). A later launch hands over
//   to the running one (whose second-instance handler then runs) and `run` returns 0 at once, before
//   any display is opened; when the running one does not answer, `run` returns 1 and starts nothing;
//   when the runtime folder cannot be used at all, the agent runs unguarded rather than not at all.
//   The instance is also held beside the store (`store_dir`), so another runtime folder does not
//   make a second agent on the same store. Once the instance is held, `before_windows` runs; it
//   then opens the display, creates `initial_windows` ("main", hidden), runs `setup` (an error is
//   fatal: `run` returns 1), delivers Ready and runs the GTK main loop.
// - Pages are served from `assets` under holvanta://localhost/ (config/asset_resolver.hpp), HTML with
//   the Content-Security-Policy header. Navigation to anything else is refused; a link click on an
//   http, https, mailto or tel URL (the opener's schemes) opens in the default application instead.
// - The bridge: script message handler "holvanta" with replies. Messages from pages that are not
//   the program's own are refused. A reply never sent (every copy of the InvokeReply dropped) is
//   answered with an error, so a page's promise never hangs.
// - SIGTERM, SIGINT and SIGHUP end the loop. When `session_ending` says the desktop session is
//   going away, like a log-out: Exit is delivered (no ExitRequested) and `run` returns 0. Otherwise
//   as an unexpected close: no Exit, and `run` returns 128 + the signal's number.
// - Windows live as long as the program keeps them: one whose X window another client destroys is
//   made again at once, with its page, shown or hidden as it was, full screen and above as asked.
//   A page whose web process ends (killed, crashed, over its memory limit) is loaded again, with a
//   log line: at once the first time, then after a wait that doubles while it keeps ending
//   (desktop/restart_backoff.hpp). A window is up, for `when_window_up`, while mapped and not
//   minimised.
// - A window both full screen and above the others (a cover) is not held to a fixed size while
//   full screen, so that it fills its monitor, and is put back whole (shown, full screen, above,
//   focused) when another client unmaps or minimises it or takes those states away. Override-
//   redirect windows of other programs that lie over it are restacked under it (not while the X
//   screen saver is on); the window manager is asked once about each managed window it stacks
//   over it.
// - Losing the display (the X server gone, or this client killed from it) is logged, Exit is
//   delivered (the shutdown routine runs; nothing touches the display any more) and the process
//   ends with status 1 without returning from `run`. An X error (which another client provokes at
//   will) ends nothing. SIGUSR1 from another process is logged and ignored: it would crash the web
//   engine, which suspends its own threads with it.
// - The activation policy: Accessory keeps "main" out of the task bar, Regular puts it back.
// - Start at login: an XDG autostart entry starting this executable with `autostart_args`.
// - `restart` ends the loop (ExitRequested with the restart code, which cannot be refused, then
//   Exit), releases the single instance and starts the executable anew (through `start_anew` when
//   set); `run` then returns 0.
//
// `make_gtk_shell` touches no toolkit state; the shell is used on the thread that calls `run`.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/csp.hpp"
#include "shell/shell.hpp"
#include "util/paths.hpp"

namespace holvanta {

struct AssetTable;
class WebAutomation;  // shell/gtk/gtk_automation.hpp; only test builds can make one

struct GtkShellOptions {
  std::string app_id;        // names the single-instance files, the tray and the autostart entry
  std::string product_name;  // the autostart entry's name
  const AssetTable* assets = nullptr;
  ContentSecurityPolicy csp;                // the base policy of every served page
  std::vector<std::string> opener_schemes;  // link schemes handed to the default application
  std::string icon_png;                     // window and tray icon (PNG bytes); may be empty
  std::vector<WindowSpec> initial_windows;  // created before `setup`
  std::filesystem::path web_data_dir;       // the pages' storage (local storage, …)
  std::filesystem::path web_cache_dir;
  std::filesystem::path runtime_dir;  // single-instance lock and socket, the tray icon file
  std::filesystem::path store_dir;    // the single-instance lock beside the store; empty: none
  // Runs once the instance is held, before the display is opened and any window exists (start-up's
  // wait for a store that another process holds).
  std::function<void()> before_windows;
  std::filesystem::path autostart_entry;  // the .desktop file of start at login
  std::vector<std::string> autostart_args{"--minimized"};
  bool developer_extras = false;         // WebKit's inspector; off in the product
  std::function<bool()> session_ending;  // asked when a termination signal arrives; empty: never
  // Lets a WebDriver session drive window "main". Null in the product, which cannot make one.
  std::shared_ptr<WebAutomation> automation;
  // How a restart starts the executable once the loop has ended; empty: spawn it and go on.
  std::function<void(const std::filesystem::path& exe)> start_anew;
};

// The product's options: the built-in configuration (config/app_config.hpp), the embedded web
// interface and icon, and XDG directories from `env`. Errors: no usable home directory.
Result<GtkShellOptions> default_gtk_shell_options(const paths::EnvLookup& env);

std::shared_ptr<Shell> make_gtk_shell(GtkShellOptions options);

}  // namespace holvanta
