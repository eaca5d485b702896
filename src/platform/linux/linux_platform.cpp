#include "platform/linux/linux_platform.hpp"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "platform/linux/address_field.hpp"
#include "platform/linux/desktop_entry.hpp"
#include "platform/linux/installed_apps.hpp"
#include "platform/linux/process_table.hpp"
#include "platform/linux/program_files.hpp"
#include "platform/linux/session_services.hpp"
#include "platform/linux/x11_desktop.hpp"
#include "util/paths.hpp"

namespace holvanta {
namespace {

// How long an ended process may take to go: tearing down a large address space takes a while.
constexpr auto kKillTakesAtMost = std::chrono::seconds(2);

bool ended_within(int pidfd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{pidfd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// Signals one process through a pidfd, after checking that the pid still names the process that
// was read: a pidfd stays bound to its process, so once the start time matches, the signal cannot
// reach a newcomer that reused the pid.
Status signal_exact(const ProcessEntry& entry, const KillContext& context) {
  if (entry.pid <= 1) return fail(fmt::format("refused to signal pid {}", entry.pid));
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, entry.pid, 0));
  if (fd < 0) return fail(fmt::format("process {}: {}", entry.pid, std::strerror(errno)), ErrorKind::Io, errno);
  auto close_fd = [fd] { ::close(fd); };
  auto facts = read_process(entry.pid, false);
  if (!facts || entry.start_time == 0 || facts->start_time != entry.start_time) {
    close_fd();
    return fail(fmt::format("process {} is gone", entry.pid), ErrorKind::Io, ESRCH);
  }
  if (auto why = kill_refusal(*facts, context)) {
    close_fd();
    return fail(*why);
  }
  int rc = static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0));
  int err = errno;
  if (rc != 0) {
    close_fd();
    return fail(fmt::format("process {}: {}", entry.pid, std::strerror(err)), ErrorKind::Io, err);
  }
  // The signal is sent, not yet obeyed: a process held in the kernel (frozen, waiting on a file
  // system that does not answer) lives on. The pidfd turns readable once the process has exited.
  const bool ended = ended_within(fd, kKillTakesAtMost);
  close_fd();
  if (!ended) {
    return fail(fmt::format("process {} did not end within {} s of the kill signal", entry.pid,
                            std::chrono::duration_cast<std::chrono::seconds>(kKillTakesAtMost).count()),
                ErrorKind::Io, ETIMEDOUT);
  }
  return {};
}

ProcessEntry to_entry(const ProcessFacts& f) {
  return ProcessEntry{f.pid, f.uid, f.start_time, f.program().name, f.ppid};
}

class LinuxPlatform final : public Platform {
 public:
  explicit LinuxPlatform(std::shared_ptr<SessionRequests> requests)
      : requests_(std::move(requests)), born_ticks_(boot_ticks_now()) {}

  std::optional<FrontmostApp> frontmost_app() override {
    auto window = x11_.active_window();
    if (!window) return std::nullopt;
    std::lock_guard lock(front_mu_);
    const auto now = std::chrono::steady_clock::now();
    // The same window of the same process: what was read of it still holds. The desktop entries it
    // was named with may change, so it is read afresh now and then all the same.
    if (front_ && front_->window.id == window->id && front_->window.pid == window->pid &&
        front_->window.wm_class == window->wm_class && front_->window.wm_instance == window->wm_instance &&
        now - front_->read_at < kFrontKeptFor && (!front_->facts || still_same_process(*front_->facts))) {
      return front_->app;
    }
    std::optional<ProcessFacts> facts;
    FrontmostApp app = describe(*window, &facts);
    front_ = FrontCache{*window, std::move(facts), app, now};
    return app;
  }

  std::vector<FrontmostApp> running_apps() override {
    std::vector<FrontmostApp> out;
    for (const auto& window : x11_.client_windows().value_or(std::vector<X11Desktop::Window>{})) {
      if (auto app = describe(window); !app.bundle_id.empty()) out.push_back(std::move(app));
    }
    return out;
  }

  std::vector<ProcessEntry> processes() override {
    std::vector<ProcessEntry> out;
    for (int32_t pid : list_pids()) {
      if (auto f = read_process(pid, false)) out.push_back(to_entry(*f));
    }
    return out;
  }

  std::vector<ProcessEntry> processes_for_bundle_id(const std::string& bundle_id) override {
    if (bundle_id.empty()) return {};
    // A process with a window is named with its window's class, as in front.
    std::map<int32_t, std::string> window_class;
    for (const auto& w : x11_.client_windows().value_or(std::vector<X11Desktop::Window>{})) {
      if (w.pid > 0) window_class.emplace(w.pid, w.wm_class);
    }
    const int32_t own_uid = static_cast<int32_t>(::getuid());
    std::vector<ProcessEntry> out;
    for (int32_t pid : list_pids()) {
      auto f = read_process(pid, true);
      if (!f || f->uid != own_uid) continue;  // other users' applications are not this session's
      auto cls = window_class.find(pid);
      if (identify_app(*f, cls == window_class.end() ? std::string() : cls->second, desktop_).goes_by(bundle_id)) {
        out.push_back(to_entry(*f));
      }
    }
    return out;
  }

  std::vector<std::string> ids_of_same_program(int32_t pid, uint64_t start_time,
                                               const std::vector<std::string>& ids) override {
    return program_files_.ids_of_same_program(pid, start_time, ids, desktop_);
  }

  Status force_terminate(const ProcessEntry& process) override { return kill_process(process); }

  Status kill_process(const ProcessEntry& process) override {
    KillContext context;
    context.own_pid = static_cast<int32_t>(::getpid());
    context.own_uid = static_cast<int32_t>(::getuid());
    for (int32_t pid : list_pids()) {
      if (auto f = read_process(pid, false)) context.parent_of.emplace(pid, f->ppid);
    }
    if (auto server = x11_.server_pid()) context.session_pids.insert(*server);
    for (int32_t pid : services_.session_process_pids()) context.session_pids.insert(pid);
    // What a client can claim (the window manager's selection, replacing the one that runs; a free
    // name on the bus) vouches only for a process that was there before the agent: a program the
    // child starts later and that claims them, then runs the blocked one, is not the session's.
    // Start times count whole clock ticks: one that began in the agent's own tick is not older.
    const auto claimed = [&](int32_t pid) {
      if (auto f = read_process(pid, false); f && f->start_time != 0 && f->start_time < born_ticks_) {
        context.session_pids.insert(pid);
      }
    };
    if (auto wm = x11_.window_manager_pid()) claimed(*wm);
    for (int32_t pid : services_.desktop_name_owner_pids()) claimed(pid);
    return signal_exact(process, context);
  }

  int32_t own_pid() const override { return static_cast<int32_t>(getpid()); }

  // Under Wayland the X display's counter sees only the input of X windows: the desktop's own
  // count, or none at all.
  std::optional<double> idle_seconds() override {
    return on_wayland() ? services_.desktop_idle_seconds() : x11_.idle_seconds();
  }
  std::optional<SessionState> session_state() override {
    auto s = services_.session_state();
    if (s && s->locker_unseen && x11_.screen_saver_active().value_or(false)) s->locker_unseen = false;
    return s;
  }

  std::optional<std::vector<PowerAssertionHolder>> display_sleep_assertion_holders() override {
    auto pids = services_.display_awake_pids();
    if (!pids) return std::nullopt;
    std::vector<PowerAssertionHolder> out;
    for (int32_t pid : *pids) {
      auto f = read_process(pid, false);
      out.push_back({pid, f ? f->program().path : std::string()});
    }
    return out;
  }

  // A Linux desktop's accessibility bus is open to every process of the session: there is no trust
  // to ask for and no settings pane to open.
  bool accessibility_trusted() override { return true; }
  void prompt_accessibility_trust() override {}
  Status open_accessibility_settings() override { return {}; }
  AddressFieldRead browser_address_field(int32_t pid) override { return atspi_.read(pid); }

  void request_logout(SessionRequestDone done) override {
    if (requests_)
      requests_->logout(std::move(done));
    else if (done)
      done(fail("log-out is not available here"));
  }
  void request_shutdown(SessionRequestDone done) override {
    if (requests_)
      requests_->shutdown(std::move(done));
    else if (done)
      done(fail("shut-down is not available here"));
  }

  std::string host_name() override {
    char buf[256] = {};
    if (gethostname(buf, sizeof(buf) - 1) != 0) return {};
    return buf;
  }

  std::optional<WallTime> boot_time() override {
    std::ifstream in("/proc/stat");
    std::string key;
    long long value = 0;
    while (in >> key) {
      if (key == "btime" && (in >> value)) return WallTime{} + std::chrono::seconds(value);
      in.ignore(1 << 16, '\n');
    }
    return std::nullopt;
  }

  std::optional<bool> user_is_admin() override {
    if (geteuid() == 0) return true;
    int n = getgroups(0, nullptr);
    if (n < 0) return std::nullopt;
    std::vector<gid_t> gids(static_cast<size_t>(n) + 1);
    n = getgroups(n, gids.data());
    if (n < 0) return std::nullopt;
    gids.resize(static_cast<size_t>(n));
    gids.push_back(getegid());
    std::vector<std::string> names;
    std::vector<char> buf(16384);
    for (gid_t gid : gids) {
      group gr{};
      group* found = nullptr;
      if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found && gr.gr_name)
        names.emplace_back(gr.gr_name);
    }
    return linux_detail::is_admin_group_list(names);
  }

  std::vector<InstalledAppEntry> installed_apps() override {
    return scan_installed_apps(default_bundle_folders(home_dir()), desktop_);
  }

  std::optional<std::filesystem::path> home_dir() override {
    auto home = paths::home_dir(paths::user_env());
    if (!home) return std::nullopt;
    return *home;
  }
  Result<std::filesystem::path> data_dir() override { return paths::data_dir(paths::user_env()); }
  Result<std::filesystem::path> log_dir() override { return paths::log_dir(paths::user_env()); }

  // There is no launch agent loader on Linux: removing the stale file is all that is left to do.
  void remove_legacy_launch_agent() override {
    auto home = home_dir();
    if (!home) return;
    std::error_code ec;
    std::filesystem::remove(*home / kLegacyLaunchAgentPath, ec);
  }

 private:
  // logind's word for our session, else the variables a Wayland session sets.
  bool on_wayland() {
    if (auto type = services_.session_type()) return *type == "wayland";
    if (const char* type = std::getenv("XDG_SESSION_TYPE"); type && *type) return std::string_view(type) == "wayland";
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display && *display;
  }

  FrontmostApp describe(const X11Desktop::Window& window, std::optional<ProcessFacts>* facts_read = nullptr) {
    FrontmostApp app;
    app.pid = window.pid;
    auto facts = window.pid > 0 ? read_process(window.pid, true) : std::nullopt;
    if (facts_read) *facts_read = facts;
    if (facts) {
      auto id = identify_app(*facts, window.wm_class, desktop_);
      app.bundle_id = std::move(id.bundle_id);
      app.name = std::move(id.name);
      app.path = std::move(id.path);
      app.aliases = std::move(id.aliases);
      app.start_time = facts->start_time;
    } else if (auto entry = desktop_.find_by_window_class(window.wm_class)) {
      // No process to vouch for: the class alone can still name an installed application.
      app.bundle_id = entry->id;
      app.name = entry->name;
      app.pid = 0;
    } else {
      app.bundle_id = window.wm_instance;
      app.name = window.wm_class;
      app.pid = 0;
    }
    return app;
  }

  // What the window in front was found to be, with the facts of its process.
  struct FrontCache {
    X11Desktop::Window window;
    std::optional<ProcessFacts> facts;
    FrontmostApp app;
    std::chrono::steady_clock::time_point read_at;
  };
  static constexpr auto kFrontKeptFor = std::chrono::seconds(30);

  std::shared_ptr<SessionRequests> requests_;
  const uint64_t born_ticks_;  // when the agent made its platform, as `ProcessFacts::start_time` counts
  std::mutex front_mu_;
  std::optional<FrontCache> front_;  // guarded by front_mu_
  X11Desktop x11_;
  SessionServices services_{born_ticks_};
  AtspiReader atspi_;
  DesktopIndex desktop_;
  ProgramFiles program_files_;
};

}  // namespace

namespace linux_detail {
bool is_admin_group_list(const std::vector<std::string>& group_names) {
  for (const auto& name : group_names) {
    if (name == "sudo" || name == "wheel" || name == "admin") return true;
  }
  return false;
}
}  // namespace linux_detail

std::shared_ptr<Platform> make_linux_platform(std::shared_ptr<SessionRequests> requests) {
  return std::make_shared<LinuxPlatform>(std::move(requests));
}

}  // namespace holvanta
