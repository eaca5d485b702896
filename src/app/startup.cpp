#include "app/startup.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <system_error>
#include <thread>

#include "app/dispatcher.hpp"
#include "app/dock.hpp"
#include "app/process_state.hpp"
#include "app/repair.hpp"
#include "app/run_events.hpp"
#include "app/self_update_setup.hpp"
#include "app/sync_steps.hpp"
#include "app/tray.hpp"
#include "app/watchers.hpp"
#include "commands/contexts.hpp"
#include "config/update_source.hpp"
#include "core/main_thread.hpp"
#include "monitor/activity_monitor.hpp"
#include "platform/platform.hpp"
#include "shell/shell.hpp"
#include "store/app_state.hpp"
#include "store/database.hpp"
#include "store/device_config.hpp"
#include "store/store_file.hpp"
#include "sync/doorbell.hpp"
#include "sync/scheduler.hpp"
#include "update/self_update.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/runtime.hpp"
#include "util/timefmt.hpp"

namespace holvanta {
namespace {

constexpr const char* kWatchersService = "watchers";

// How long the store set aside had not been written: what the parent hears as the time down.
int64_t minutes_since_written(const std::filesystem::path& kept, WallTime now) {
  std::optional<std::filesystem::file_time_type> newest;
  for (const char* suffix : {"", "-wal"}) {
    std::error_code ec;
    auto t = std::filesystem::last_write_time(kept.string() + suffix, ec);
    if (!ec && (!newest || t > *newest)) newest = t;
  }
  if (!newest) return 1;
  const auto written = std::chrono::file_clock::to_sys(*newest);
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - written).count();
  return std::max<int64_t>(minutes, 1);
}

// A store that is not one or is damaged stops no start: it is kept whole beside a new one, the
// pairing is carried over where it can still be read, and the parent hears of it at the next
// contact as of an unexpected close.
Result<std::shared_ptr<Database>> replace_damaged_store(const AppHandle& app, const SetupOptions& options,
                                                        const std::filesystem::path& dir, const Error& damage) {
  const WallTime now = app.clock->wall();
  char stamp[32];
  const std::tm tm = timefmt::local_tm(now);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  auto kept = set_store_aside(dir, stamp);
  if (!kept) {
    log::error(log_target::kStorageDatabase, "[DB] The store is damaged ({}) and cannot be set aside: {}",
               damage.message, kept.error().message);
    return std::unexpected(damage);
  }
  log::error(log_target::kStorageDatabase, "[DB] The store could not be used ({}): kept as {}, starting with a new one",
             damage.message, kept->filename().string());
  auto db = options.open_store(dir);
  if (!db) return db;
  if (auto pairing = read_pairing(*kept)) {
    if (auto st = restore_device_config(**db, *app.clock, *pairing); !st) {
      log::error(log_target::kStorageDatabase, "[DB] The pairing was not carried over: {}", st.error().message);
    } else if (pairing->paired()) {
      log::info(log_target::kStorageDatabase, "[DB] The pairing was carried over to the new store");
    }
  }
  app.process->part<AppProcessState>().unexpected_close_minutes.store(minutes_since_written(*kept, now));
  return db;
}

Result<std::shared_ptr<Database>> open_with_retry(const AppHandle& app, const SetupOptions& options,
                                                  const std::filesystem::path& dir) {
  auto db = options.open_store(dir);
  if (db) return db;
  if (!is_damaged_store(db.error())) {
    app_sleep(app, std::chrono::milliseconds(300));
    db = options.open_store(dir);
  }
  if (db || !is_damaged_store(db.error())) return db;
  return replace_damaged_store(app, options, dir, db.error());
}

Status start_fallback_show(const AppHandle& app) {
  try {
    std::thread([app] {
      app_sleep(app, std::chrono::seconds(10));
      delayed_startup_show(app);
    }).detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return {};
}

// Both live as long as the process state, which stops them when the event loop has ended.
void start_product_cloud_tasks(const AppHandle& app) {
  ProcessState& process = *app.process;
  process.own("sync-scheduler", start_sync_scheduler(sync_context(app), *process.sync_steps, process.sync_signal));
  process.own("realtime-doorbell", start_realtime_doorbell(sync_context(app), process.sync_signal));
}

}  // namespace

SetupOptions default_setup_options() {
  SetupOptions o;
  UpdateSource source = update_source();
  o.running_version = source.running_version;
  o.open_store = [](const std::filesystem::path& dir) { return open_database(dir); };
  o.start_cloud_tasks = start_product_cloud_tasks;
  o.make_self_update = [source = std::move(source)] {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return make_self_update(source, source.running_version, ec ? std::filesystem::path() : exe);
  };
  o.start_auto_update = start_auto_update_loop;
  return o;
}

Status setup(AppHandle& app, const SetupOptions& options) {
  // 1. The launch agent of older versions.
  app.platform->remove_legacy_launch_agent();

  // 2-3. The store.
  auto dir = app.platform->data_dir();
  if (!dir) {
    log::eprint("[Setup] Failed to resolve app_data_dir: {}", dir.error().message);
    return std::unexpected(dir.error());
  }
  auto db = open_with_retry(app, options, *dir);
  if (!db) {
    log::eprint("[Setup] Failed to initialize database: {}", db.error().message);
    return fail("Database init failed: " + db.error().message, db.error().kind, db.error().code);
  }

  // 4-8. Repair what an interrupted run left, then mark this run.
  cleanup_duplicate_profiles(**db);
  recover_interrupted_usage_logs(**db, *app.clock);
  recover_interrupted_off_timer(**db, *app.clock);
  WallTime now = app.clock->wall();
  if (auto minutes = detect_unclean_exit(**db, now, app.platform->boot_time())) {
    app.process->part<AppProcessState>().unexpected_close_minutes.store(*minutes);
  }
  mark_run_started(**db, now);

  // 9. Shared state.
  app.state = std::make_shared<AppState>(*db);

  // 10. The session guard, after probing the OS session lock.
  Watchers* watchers = nullptr;
  if (options.start_watchers) {
    auto owned = std::make_unique<Watchers>(app);
    watchers = owned.get();
    // Owned before anything starts, so a failed start-up still stops what did start.
    app.process->own(kWatchersService, std::move(owned));
    watchers->start_session_guard();
  }

  // 11. Dock handling. There is no application delegate to extend on Linux: the only quit requests
  //     are the shell's exit requests (run_events.hpp).
  app.process->apply_dock_policy = [](const AppHandle& a) { apply_dock_policy(a); };
  apply_dock_policy(app);

  // 12. The activity monitor's thread (the monitor itself came with the handle), which the session
  //     guard shares (watchers.cpp says why).
  if (watchers) {
    HV_CHECK(watchers->start_activity_monitor(app.monitor));
  }

  // 13. The sync scheduler, then the realtime doorbell; the scheduler and the sync commands run the
  //     one step set.
  app.process->sync_steps = std::make_shared<const SyncSteps>(compose_sync_steps(app));
  if (options.start_cloud_tasks) options.start_cloud_tasks(app);

  // 14. The running version, with the notice after an update. Having come this far, a new version
  //     confirms its start, so that the previous one it replaced is not put back.
  auto& self_update = app.process->part<SelfUpdateSlot>().flow;
  if (options.make_self_update) self_update = options.make_self_update();
  if (self_update) (void)self_update->confirm_started();
  if (record_run_version(**db, options.running_version) && self_update) {
    app.runtime->spawn_blocking(
        [app, self_update, version = options.running_version] { self_update->show_post_update_notice(app, version); });
  }

  // 15. The automatic-update loop.
  if (options.start_auto_update) options.start_auto_update(app);

  // 16. Site visits.
  if (watchers) watchers->start_site_visits();

  // 17. Tray.
  HV_CHECK(build_tray(app));

  // 18. The fallback show.
  return start_fallback_show(app);
}

void delayed_startup_show(const AppHandle& app) {
  if (app.state->frontend_is_ready->get()) return;
  to_main(app, [shell = app.shell] {
    if (!shell->has_window("main")) return;
    (void)shell->show_window("main");
    (void)shell->focus_window("main");
  });
}

void stop_watchers(const AppHandle& app) { app.process->stop_service(kWatchersService); }

void install_handlers(const std::shared_ptr<AppHandle>& app) {
  // The handlers hold the handle weakly: the shell they are registered with belongs to the handle.
  std::weak_ptr<AppHandle> weak = app;
  Shell& shell = *app->shell;
  shell.set_invoke_handler(make_invoke_handler(app));
  shell.set_window_event_handler([weak](WindowEvent& ev) {
    if (auto a = weak.lock()) on_window_event(*a, ev);
  });
  shell.set_run_event_handler([weak](RunEvent& ev) {
    if (auto a = weak.lock()) on_run_event(*a, ev);
  });
  shell.set_second_instance_handler([weak] {
    if (auto a = weak.lock()) on_second_instance(*a);
  });
  shell.set_tray_handler([weak](const std::string& id) {
    if (auto a = weak.lock()) tray_menu_handler(*a, id);
  });
}

}  // namespace holvanta
