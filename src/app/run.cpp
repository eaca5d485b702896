#include "app/run.hpp"

#include <pthread.h>

#include <memory>

#include "app/restart.hpp"
#include "app/startup.hpp"
#include "config/app_config.hpp"
#include "core/process_state.hpp"
#include "monitor/activity_monitor.hpp"
#include "platform/linux/linux_platform.hpp"
#include "platform/linux/session_end.hpp"
#include "shell/desktop/engine_environment.hpp"
#include "shell/desktop/gl_renderer.hpp"
#include "shell/desktop/start_environment.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "store/database.hpp"
#include "store/store_file.hpp"
#include "util/clock.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/paths.hpp"
#include "util/runtime.hpp"

namespace holvanta {
namespace {

constexpr size_t kConfigStackBytes = 8u * 1024 * 1024;

void* build_config(void*) {
  (void)app_config();
  return nullptr;
}

// The configuration is built once, on a thread with a large stack, before the application exists.
bool build_config_on_own_thread() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  bool ok = pthread_attr_setstacksize(&attr, kConfigStackBytes) == 0 &&
            pthread_create(&thread, &attr, &build_config, nullptr) == 0;
  pthread_attr_destroy(&attr);
  return ok && pthread_join(thread, nullptr) == 0;
}

std::string names(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& n : list) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Says what the start removed; false when the program must not run.
bool report_start(const StartNotes& start) {
  if (start.refused) {
    log::error(log_target::kLib,
               "[Startup] code was loaded into the agent ({}) and starting again did not shed it: not starting",
               names(start.removed));
    return false;
  }
  if (start.removed.empty()) return true;
  if (!start.restart_error.empty()) {
    log::warn(log_target::kLib, "[Startup] could not start again without {} ({}): removed from this process only",
              names(start.removed), start.restart_error);
  } else if (start.restarted) {
    log::info(log_target::kLib, "[Startup] started again without {}", names(start.removed));
  } else {
    log::info(log_target::kLib, "[Startup] removed from the environment: {}", names(start.removed));
  }
  return true;
}

// Another process holds the store (a backup, a copy, a tool): start-up waits for it as long as it
// takes, before any window exists, rather than giving up after the store's busy timeout.
void wait_for_store(Platform& platform) {
  auto dir = platform.data_dir();
  if (!dir) return;
  bool waiting = false;
  for (;;) {
    auto held = store_held_elsewhere(*dir, std::chrono::seconds(1));
    if (!held || !*held) break;
    if (!waiting) {
      log::warn(log_target::kLib, "[Setup] The store is held by another process: waiting for it to let go");
      waiting = true;
    }
  }
  if (waiting) log::info(log_target::kLib, "[Setup] The store is free: starting");
}

}  // namespace

StartNotes prepare_process(char** argv, bool keep_inspector) {
  const desktop::StartEnvironment cleaned = desktop::clean_start_environment(argv, keep_inspector);
  desktop::set_engine_environment(desktop::software_gl_only(desktop::read_gl_facts()));
  return {cleaned.removed, cleaned.restarted, cleaned.refused, cleaned.restart_error};
}

int run(RunOptions run_options) {
  auto platform = make_linux_platform(std::move(run_options.session_requests));
  if (auto dir = platform->log_dir()) log::init(*dir);
  if (!report_start(run_options.start)) return 1;

  if (!build_config_on_own_thread()) {
    log::eprint("fatal: the configuration thread could not be started");
    return 1;
  }

  auto options = default_gtk_shell_options(paths::user_env());
  if (!options) {
    log::eprint("fatal: {}", options.error().message);
    return 1;
  }
  options->automation = std::move(run_options.automation);
  options->before_windows = [platform] { wait_for_store(*platform); };

  // The restart stops this process's background work before the new program starts.
  auto process_slot = std::make_shared<std::weak_ptr<ProcessState>>();
  options->start_anew = [process_slot](const std::filesystem::path& exe) {
    hand_over(process_slot->lock().get(), [&exe] { start_program_anew(exe); });
  };

  auto app = std::make_shared<AppHandle>();
  *process_slot = app->process;
  // The end of the desktop session is the one outside ending that counts as a clean exit.
  auto shell_slot = std::make_shared<std::weak_ptr<Shell>>();
  auto session_end = start_session_end_watcher(options->app_id, [shell_slot] {
    if (auto shell = shell_slot->lock()) shell->exit(0);
  });
  options->session_ending = [session_end] { return session_end->session_ending(); };
  app->shell = make_gtk_shell(std::move(*options));
  *shell_slot = app->shell;
  app->platform = platform;
  app->clock = system_clock();
  // Four workers for tasks; four blocking threads for enumeration and the timed waits of toasts and
  // the Dock re-application.
  app->runtime = std::make_shared<Runtime>(4, 4);
  // Needs nothing but the clock, so it exists before any handler can reach it; set-up starts its
  // thread. Only `state` waits for set-up, which runs before the loop delivers the first command.
  app->monitor = std::make_shared<ActivityMonitor>(app->clock);
  install_handlers(app);

  int code = app->shell->run([app] {
    auto st = setup(*app, default_setup_options());
    if (!st) log::eprint("fatal: start-up failed: {}", st.error().message);
    // From here on this thread runs the window: a store held elsewhere must never freeze it.
    serve_window_on_this_thread();
    return st;
  });
  // The loop has ended and the shutdown routine has run: stop and join what runs in the background.
  app->process->stop_services();
  return code;
}

}  // namespace holvanta
