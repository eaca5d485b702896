// Start-up: the set-up hook and the handlers the shell calls.
//
// `setup` runs once on the main thread when the shell's event loop is ready, before any event is
// delivered. In order:
//    1. removes the launch-agent file of older versions;
//    2. resolves the data directory ("[Setup] Failed to resolve app_data_dir: {}" and fail);
//    3. opens the store, once more after 300 ms when the first attempt fails ("[Setup] Failed to
//       initialize database: {}" and fail with "Database init failed: {}"). A store that is not one
//       or is damaged (store/store_file.hpp) is not tried again: it is set aside whole, a new one
//       is made with the old pairing where it can still be read, and the time since the old one
//       was written is kept as `unexpected_close_minutes`, which the parent hears of;
//    4-6. removes duplicate profiles and closes the usage logs and off-timer segments an interrupted
//       run left open (src/app/repair.hpp);
//    7-8. detects an unclean previous exit (`unexpected_close_minutes`), then marks this run unclean
//       with a fresh heartbeat;
//    9. registers `AppState` in the handle;
//   10-16. starts what runs for the life of the process: the session guard (after probing the
//       session lock), the Dock policy, the activity monitor with its thread (a failure to start it
//       fails start-up), the cloud tasks, the self-update flow (a newly updated program confirms its
//       start there), the record of the running version (with the notice after an update), the
//       automatic-update loop and the site-visits thread;
//   17. builds the tray (its failure fails start-up);
//   18. starts the ten-second fallback show on a thread of its own (its failure fails start-up).
//
// `delayed_startup_show`: the fallback's body after its wait: unless the interface has reported
// ready, shows and focuses "main" (without restoring it or touching the Dock).
//
// `install_handlers`: registers the dispatcher, the window-event, run-event, second-instance and
// tray handlers with the shell.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/handle.hpp"
#include "util/error.hpp"

namespace holvanta {

class Database;
class SelfUpdate;

struct SetupOptions {
  std::string running_version;
  // Opens the store in a data directory; `open_database` in the product.
  std::function<Result<std::shared_ptr<Database>>(const std::filesystem::path&)> open_store;
  // Starts the sync scheduler, then the realtime doorbell, for the life of the process.
  std::function<void(const AppHandle&)> start_cloud_tasks;
  // Starts the watcher threads (src/app/watchers.hpp), owned by the process state; they run until
  // `stop_watchers` or the process state's services stop.
  bool start_watchers = true;
  // Builds the self-update flow (none: no self-update, as in tests that do not ask for it).
  std::function<std::shared_ptr<SelfUpdate>()> make_self_update;
  // Starts the automatic-update loop for the life of the process.
  std::function<void(const AppHandle&)> start_auto_update;
};

SetupOptions default_setup_options();

Status setup(AppHandle& app, const SetupOptions& options);
void delayed_startup_show(const AppHandle& app);
void install_handlers(const std::shared_ptr<AppHandle>& app);

// Stops the watcher threads start-up started (at exit); safe to call more than once.
void stop_watchers(const AppHandle& app);

}  // namespace holvanta
