// GtkShell: construction, the main-thread queue, the event loop and its ending, single instance,
// the activation policy and start at login.
#include "shell/gtk/gtk_shell_impl.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "config/app_config.hpp"
#include "config/asset_resolver.hpp"
#include "config/assets.hpp"
#include "shell/desktop/autostart.hpp"
#include "shell/desktop/desktop_paths.hpp"
#include "shell/gtk/x11_time.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {
namespace {
gboolean drain_posted_cb(gpointer data) {
  static_cast<GtkShell*>(data)->drain_posted();
  return G_SOURCE_REMOVE;
}

gboolean instance_fd_cb(gint, GIOCondition, gpointer data) {
  static_cast<GtkShell*>(data)->second_instance_arrived();
  return G_SOURCE_CONTINUE;
}

gboolean termination_signal_cb(gpointer data) {
  auto* watch = static_cast<GtkShell::SignalWatch*>(data);
  watch->shell->termination_signal(watch->signo);
  return G_SOURCE_CONTINUE;
}

// The shell whose display's loss ends the process (one per process: the toolkit has one display).
GtkShell* g_display_owner = nullptr;

// The web engine suspends its own threads with SIGUSR1 (its collector scans their stacks) and its
// handler takes any SIGUSR1 for one of those, so one sent from outside crashes the process. Only
// those the process sends its own threads reach the engine; the rest are noted through a pipe.
struct sigaction g_engine_usr1 {};
pid_t g_own_pid = 0;
int g_usr1_pipe[2] = {-1, -1};

void on_usr1(int signo, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // No other process can send a signal that says SI_TKILL and names this process as the sender.
  if (info && info->si_code == SI_TKILL && info->si_pid == g_own_pid) {
    if (g_engine_usr1.sa_flags & SA_SIGINFO) {
      if (g_engine_usr1.sa_sigaction) g_engine_usr1.sa_sigaction(signo, info, context);
    } else if (g_engine_usr1.sa_handler != SIG_DFL && g_engine_usr1.sa_handler != SIG_IGN) {
      g_engine_usr1.sa_handler(signo);
    }
  } else if (g_usr1_pipe[1] >= 0) {
    const pid_t sender = info ? info->si_pid : 0;
    [[maybe_unused]] const ssize_t n = write(g_usr1_pipe[1], &sender, sizeof sender);
  }
  errno = saved_errno;
}

gboolean foreign_signal_cb(gint fd, GIOCondition, gpointer data) {
  static_cast<GtkShell*>(data)->foreign_signals_arrived(fd);
  return G_SOURCE_CONTINUE;
}

}  // namespace

GtkShell::GtkShell(GtkShellOptions options) : options_(std::move(options)), main_thread_(std::this_thread::get_id()) {
  // Resolved now: after a self-update replaced the file, /proc/self/exe would name the deleted one.
  std::error_code ec;
  exe_path_ = std::filesystem::read_symlink("/proc/self/exe", ec);
}

GtkShell::~GtkShell() {
  std::lock_guard lock(post_mu_);
  if (post_source_) g_source_remove(post_source_);
  post_source_ = 0;
}

void GtkShell::post(std::function<void()> fn) {
  std::lock_guard lock(post_mu_);
  if (loop_ended_) return;  // `fn` is destroyed unrun once the lock is released
  posted_.push_back(std::move(fn));
  if (!post_source_) post_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, drain_posted_cb, this, nullptr);
}

void GtkShell::drop_posted() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(post_mu_);
  loop_ended_ = true;
  dropped.swap(posted_);
  if (post_source_) g_source_remove(post_source_);
  post_source_ = 0;
}

// Runs what was queued when the drain started; work posted meanwhile gets a fresh idle turn, so a
// task that posts itself again never starves the loop.
void GtkShell::drain_posted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(post_mu_);
    batch.swap(posted_);
    post_source_ = 0;
  }
  for (auto& fn : batch) {
    try {
      fn();
    } catch (const std::exception& e) {
      log::error(log_target::kShell, "[Shell] posted work failed: {}", e.what());
    }
  }
}

bool GtkShell::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

Status GtkShell::require_main_thread() const {
  if (!on_main_thread()) return fail("window operations must run on the main thread");
  return {};
}

void GtkShell::set_invoke_handler(std::function<void(InvokeRequest&, InvokeReply)> h) {
  invoke_handler_ = std::move(h);
}
void GtkShell::set_window_event_handler(std::function<void(WindowEvent&)> h) { window_event_handler_ = std::move(h); }
void GtkShell::set_run_event_handler(std::function<void(RunEvent&)> h) { run_event_handler_ = std::move(h); }
void GtkShell::set_second_instance_handler(std::function<void()> h) { second_instance_handler_ = std::move(h); }
void GtkShell::set_tray_handler(std::function<void(const std::string&)> h) { tray_handler_ = std::move(h); }

void GtkShell::second_instance_arrived() {
  if (!instance_) return;
  int launches = instance_->accept_pending();
  for (int i = 0; i < launches; ++i) {
    log::info(log_target::kShell, "[Shell] a second launch handed over to this instance");
    if (second_instance_handler_) second_instance_handler_();
  }
}

int GtkShell::run(std::function<Status()> setup) {
  if (!on_main_thread()) {
    log::error(log_target::kShell, "[Shell] run must be called on the thread that built the shell");
    return 1;
  }

  auto claim = desktop::InstanceClaim::claim(options_.runtime_dir, options_.app_id, std::chrono::milliseconds(5000),
                                             options_.store_dir);
  if (!claim) {
    // Without a usable runtime directory the agent still runs, unguarded, rather than not at all.
    log::warn(log_target::kShell, "[Shell] single instance unavailable: {}", claim.error().message);
  } else if (std::holds_alternative<desktop::HandedOver>(*claim)) {
    log::info(log_target::kShell, "[Shell] another instance is running; it was asked to show its window");
    return 0;
  } else if (auto* silent = std::get_if<desktop::HolderSilent>(&*claim)) {
    log::error(log_target::kShell, "[Shell] another instance holds the lock but does not answer: {}", silent->reason);
    return 1;
  } else {
    instance_ = std::move(std::get<std::unique_ptr<desktop::InstanceGuard>>(*claim));
  }
  if (options_.before_windows) options_.before_windows();

  // Names the program for the window manager (WM_CLASS) and the desktop, and keeps the toolkit's
  // own defaults under our identifier.
  g_set_prgname(options_.app_id.c_str());
  g_set_application_name(options_.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    log::error(log_target::kShell, "[Shell] cannot open the display");
    instance_.reset();
    return 1;
  }
  // The engine blinks a text box's caret through its display link, which then never rests while
  // the box has the focus: the PIN page, waiting for six digits, cost as much as a busy page.
  // With blinking off in these settings the engine redraws the caret on every frame instead, so
  // it stays on, with a blink period no one sits through: a steady caret that costs nothing.
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", G_MAXINT, nullptr);
  g_display_owner = this;
  on_display_lost([] {
    if (g_display_owner) g_display_owner->display_lost();
  });
  outlive_x_errors();
  if (auto s = init_web_context(); !s) {
    log::error(log_target::kShell, "[Shell] {}", s.error().message);
    teardown();
    return 1;
  }
  guard_engine_signal();
  if (instance_) sources_.push_back(g_unix_fd_add(instance_->listen_fd(), G_IO_IN, instance_fd_cb, this));
  signal_watches_ = {SignalWatch{this, SIGTERM}, SignalWatch{this, SIGINT}, SignalWatch{this, SIGHUP}};
  for (auto& watch : signal_watches_) sources_.push_back(g_unix_signal_add(watch.signo, termination_signal_cb, &watch));

  for (const auto& spec : options_.initial_windows) {
    if (auto s = create_window(spec); !s) {
      log::error(log_target::kShell, "[Shell] cannot create window `{}`: {}", spec.label, s.error().message);
      teardown();
      return 1;
    }
  }

  loop_ = g_main_loop_new(nullptr, FALSE);
  running_ = true;
  if (setup) {
    auto s = setup();
    if (!s) {
      log::error(log_target::kShell, "[Shell] setup failed: {}", s.error().message);
      log::eprint("error while running the application: {}", s.error().message);
      running_ = false;
      teardown();
      return 1;
    }
  }
  if (!quit_requested_) {
    RunEvent ready{RunEventKind::Ready};
    if (run_event_handler_) run_event_handler_(ready);
  }
  if (!quit_requested_) g_main_loop_run(loop_);
  running_ = false;

  teardown();
  if (restart_pending_) spawn_replacement();
  return restart_pending_ ? 0 : exit_code_;
}

void GtkShell::request_exit(int code) {
  if (!on_main_thread()) {
    post([self = shared_from_this(), code] { self->request_exit(code); });
    return;
  }
  if (exit_delivered_) return;
  bool prevent = false;
  RunEvent ev{RunEventKind::ExitRequested, code, &prevent};
  if (run_event_handler_) run_event_handler_(ev);
  if (prevent && code != kRestartExitCode) {
    log::info(log_target::kShell, "[Shell] exit request refused");
    return;
  }
  exit(code);
}

void GtkShell::exit(int code) {
  if (!on_main_thread()) {
    post([self = shared_from_this(), code] { self->exit(code); });
    return;
  }
  deliver_exit(code);
  quit_loop(code);
}

void GtkShell::restart() {
  if (!on_main_thread()) {
    post([self = shared_from_this()] { self->restart(); });
    return;
  }
  restart_pending_ = true;
  request_exit(kRestartExitCode);
}

void GtkShell::termination_signal(int signo) {
  if (options_.session_ending && options_.session_ending()) {
    log::info(log_target::kShell, "[Shell] SIG{} while the session ends", sigabbrev_np(signo));
    deliver_exit(0);
    quit_loop(0);
    return;
  }
  // Not the session's doing (a terminal, a kill): the agent stops as an unexpected close, without
  // the shutdown routine and so without the clean-exit mark, and the next start reports it.
  log::warn(log_target::kShell, "[Shell] SIG{} outside a session end: stopping as an unexpected close",
            sigabbrev_np(signo));
  quit_loop(128 + signo);
}

void GtkShell::display_lost() {
  log::error(log_target::kShell, "[Shell] the connection to the display was lost: the agent ends");
  // Nothing touches the display from here on, and whoever waits for the main loop learns that it
  // never will run their work; the shutdown routine needs neither.
  shutting_down_ = true;
  drop_posted();
  deliver_exit(1);
  instance_.reset();
  _exit(1);
}

void GtkShell::guard_engine_signal() {
  struct sigaction current {};
  if (sigaction(SIGUSR1, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == on_usr1) return;
  if (g_usr1_pipe[0] < 0 && pipe2(g_usr1_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_engine_usr1 = current;
  g_own_pid = getpid();
  struct sigaction ours = current;  // the engine's mask and flags
  ours.sa_flags |= SA_SIGINFO | SA_RESTART;
  ours.sa_sigaction = on_usr1;
  if (sigaction(SIGUSR1, &ours, nullptr) != 0) return;
  sources_.push_back(g_unix_fd_add(g_usr1_pipe[0], G_IO_IN, foreign_signal_cb, this));
}

void GtkShell::foreign_signals_arrived(int fd) {
  pid_t sender = 0;
  while (read(fd, &sender, sizeof sender) == static_cast<ssize_t>(sizeof sender))
    log::warn(log_target::kShell, "[Shell] SIGUSR1 from process {} ignored", sender);
}

void GtkShell::deliver_exit(int) {
  if (exit_delivered_) return;
  exit_delivered_ = true;
  RunEvent ev{RunEventKind::Exit};
  if (run_event_handler_) run_event_handler_(ev);
}

void GtkShell::quit_loop(int code) {
  exit_code_ = code;
  quit_requested_ = true;
  if (loop_) g_main_loop_quit(loop_);
}

void GtkShell::teardown() {
  shutting_down_ = true;
  if (g_display_owner == this) g_display_owner = nullptr;
  drop_posted();
  for (guint id : sources_) g_source_remove(id);
  sources_.clear();
  std::vector<GtkWindow*> remaining;
  for (auto& [label, w] : windows_) remaining.push_back(w->window);
  for (auto* win : remaining) gtk_widget_destroy(GTK_WIDGET(win));
  windows_.clear();
  up_waiters_.clear();
  release_tray_menu();
  if (indicator_) {
    g_object_unref(indicator_);
    indicator_ = nullptr;
  }
  if (icon_) {
    g_object_unref(icon_);
    icon_ = nullptr;
  }
  if (web_context_) {
    g_object_unref(web_context_);
    web_context_ = nullptr;
  }
  if (loop_) {
    g_main_loop_unref(loop_);
    loop_ = nullptr;
  }
  instance_.reset();
}

void GtkShell::spawn_replacement() {
  if (exe_path_.empty()) {
    log::error(log_target::kShell, "[Shell] restart: the program's path is unknown");
    return;
  }
  if (options_.start_anew) {
    options_.start_anew(exe_path_);
    return;
  }
  std::string exe = exe_path_.string();
  gchar* argv[] = {exe.data(), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    log::error(log_target::kShell, "[Shell] restart failed: {}", error ? error->message : "unknown error");
    g_clear_error(&error);
  }
}

Status GtkShell::set_activation_policy(ActivationPolicy policy) {
  HV_CHECK(require_main_thread());
  policy_ = policy;
  if (auto it = windows_.find("main"); it != windows_.end()) apply_skip_taskbar(it->second.get());
  return {};
}

Status GtkShell::set_autostart(bool enabled) {
  if (options_.autostart_entry.empty()) return fail("start at login is not available", ErrorKind::Io);
  if (!enabled) return desktop::remove_autostart_entry(options_.autostart_entry);
  if (exe_path_.empty()) return fail("the program's path is unknown", ErrorKind::Io);
  return desktop::write_autostart_entry(
      options_.autostart_entry,
      desktop::autostart_entry_text(options_.product_name, exe_path_, options_.autostart_args));
}

Result<bool> GtkShell::autostart_enabled() const {
  if (options_.autostart_entry.empty()) return fail("start at login is not available", ErrorKind::Io);
  return desktop::autostart_entry_enabled(options_.autostart_entry);
}

Result<GtkShellOptions> default_gtk_shell_options(const paths::EnvLookup& env) {
  const AppConfig& config = app_config();
  GtkShellOptions o;
  o.app_id = config.identifier;
  o.product_name = config.product_name;
  o.assets = &embedded_web_assets();
  o.csp = config.csp;
  o.opener_schemes = config.opener_schemes;
  if (const auto* icon = embedded_app_icons().find(config::kWindowIconKey)) {
    if (auto png = decompress_asset(*icon)) o.icon_png = std::move(*png);
  }
  o.initial_windows = {config.main_window};

  HV_ASSIGN(auto data, paths::data_dir(env));
  HV_ASSIGN(auto cache, desktop::cache_dir(env));
  HV_ASSIGN(auto runtime, desktop::runtime_dir(env));
  HV_ASSIGN(auto autostart, desktop::autostart_entry_path(env));
  o.web_data_dir = data / "webview";
  o.web_cache_dir = cache / "webview";
  o.runtime_dir = runtime;
  o.store_dir = data;
  o.autostart_entry = autostart;
  return o;
}

std::shared_ptr<Shell> make_gtk_shell(GtkShellOptions options) {
  return std::make_shared<GtkShell>(std::move(options));
}

}  // namespace holvanta
