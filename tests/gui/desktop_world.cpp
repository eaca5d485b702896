#include "gui/desktop_world.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/read_line.hpp"
#include "x11_support.hpp"

namespace holvanta::guitest {
namespace {

// Starts argv; "{fd}" in it becomes `pass_fd`, which the child inherits.
pid_t spawn(std::vector<std::string> argv, int pass_fd = -1) {
  for (auto& a : argv) {
    if (auto at = a.find("{fd}"); at != std::string::npos) a.replace(at, 4, std::to_string(pass_fd));
  }
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

std::optional<std::string> start_with_pipe(std::vector<std::string> argv, pid_t* pid) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  *pid = spawn(std::move(argv), fds[1]);
  close(fds[1]);
  auto line = testing::read_line(fds[0], kStartDeadline);
  close(fds[0]);
  return line;
}

GDBusConnection* connect(const std::string& address) {
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
  if (c) g_dbus_connection_set_exit_on_close(c, FALSE);
  return c;
}

bool has_owner(const std::string& address, const char* name) {
  GDBusConnection* c = connect(address);
  if (!c) return false;
  GVariant* r = g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (r) {
    g_variant_get(r, "(b)", &owned);
    g_variant_unref(r);
  }
  g_object_unref(c);
  return owned != FALSE;
}

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.holvantatest";

}  // namespace

PrivateDesktop::PrivateDesktop(int width, int height) {
  pid_t pid = -1;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  auto display = start_with_pipe({"Xvfb", "-displayfd", "{fd}", "-screen", "0", screen, "-nolisten", "tcp"}, &pid);
  children_.push_back(pid);
  display_server_ = pid;
  if (!display) {
    error_ = "Xvfb did not start";
    return;
  }
  env_.set("DISPLAY", ":" + *display);

  auto session = start_with_pipe({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, &pid);
  children_.push_back(pid);
  session_bus_pid_ = pid;
  auto system = start_with_pipe({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, &pid);
  children_.push_back(pid);
  if (!session || !system) {
    error_ = "dbus-daemon did not start";
    return;
  }
  session_bus_ = *session;
  system_bus_ = *system;
  env_.set("DBUS_SESSION_BUS_ADDRESS", session_bus_);
  env_.set("DBUS_SYSTEM_BUS_ADDRESS", system_bus_);
  env_.set("XDG_SESSION_ID", "c1");

  // A client started before the window manager manages its windows is never given the focus. An
  // openbox that could not open the display at once (a loaded machine) has ended: start another.
  // It needs the machine's data folders for its theme, which a desktop started while another one
  // shows a program's data would not give it (openbox ends without a theme).
  env_.set("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  wm_ = spawn({"openbox", "--sm-disable"});
  const bool managed = eventually(
      [&] {
        if (window_manager_running()) return true;
        if (waitpid(wm_, nullptr, WNOHANG) == wm_) wm_ = spawn({"openbox", "--sm-disable"});
        return false;
      },
      kStartDeadline, std::chrono::milliseconds(100));
  children_.push_back(wm_);
  if (!managed) {
    error_ = "openbox did not take charge of the display";
    return;
  }
  // Debian's python, where python3-dbusmock lives, whatever python comes first on PATH.
  children_.push_back(spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"}));
  player_ = spawn({"/usr/bin/python3", "-m", "dbusmock", "--session", kPlayer, "/org/mpris/MediaPlayer2",
                   "org.mpris.MediaPlayer2.Player"});
  children_.push_back(player_);
  // No desktop entries for the platform under test (the window manager has already found its
  // theme through them): clients are named by their programs and window classes.
  env_.set("XDG_DATA_HOME", "/nonexistent/holvanta-test");
  env_.set("XDG_DATA_DIRS", "/nonexistent/holvanta-test");
  if (!eventually([&] { return has_owner(system_bus_, kLogind) && has_owner(session_bus_, kPlayer); }, kStartDeadline,
                  std::chrono::milliseconds(200))) {
    error_ = "the D-Bus mocks did not come up";
    return;
  }
  const std::string add_session = "('c1', 'seat0', uint32 " + std::to_string(getuid()) + ", 'child', true)";
  if (!call(true, kLogind, "/org/freedesktop/login1", "org.freedesktop.DBus.Mock", "AddSession", add_session.c_str()) ||
      !call(false, kPlayer, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Mock", "AddProperty",
            "('org.mpris.MediaPlayer2.Player', 'PlaybackStatus', <'Stopped'>)")) {
    error_ = "the D-Bus mocks refused their set-up";
  }
}

PrivateDesktop::~PrivateDesktop() {
  if (inhibitor_fd_ >= 0) close(inhibitor_fd_);
  for (pid_t pid : detached_) kill(pid, SIGKILL);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (*it > 0) {
      kill(*it, SIGTERM);
      waitpid(*it, nullptr, 0);
    }
  }
}

void PrivateDesktop::show_program_data(const std::filesystem::path& home_root) {
  env_.set("XDG_DATA_HOME", (home_root / "data").string());
  std::filesystem::create_directories(home_root / "shared");
  std::filesystem::create_directory_symlink("/usr/share/mime", home_root / "shared/mime");
  env_.set("XDG_DATA_DIRS", (home_root / "shared").string());
}

pid_t PrivateDesktop::start_detached(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t middle = fork();
  if (middle == 0) {
    setsid();
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    [[maybe_unused]] auto n = write(fds[1], &pid, sizeof pid);
    _exit(0);
  }
  close(fds[1]);
  pid_t pid = -1;
  if (read(fds[0], &pid, sizeof pid) != sizeof pid) pid = -1;
  close(fds[0]);
  waitpid(middle, nullptr, 0);
  if (pid > 0) detached_.push_back(pid);
  return pid;
}

void PrivateDesktop::stop(pid_t pid) {
  kill(pid, SIGKILL);
  eventually([&] { return kill(pid, 0) != 0; });
}

bool PrivateDesktop::call(bool system, const char* dest, const char* path, const char* iface, const char* method,
                          const char* args_text) {
  GDBusConnection* c = connect(system ? system_bus_ : session_bus_);
  if (!c) return false;
  GVariant* args = args_text ? g_variant_parse(nullptr, args_text, nullptr, nullptr, nullptr) : nullptr;
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_sync(c, dest, path, iface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                            nullptr, &err);
  if (err) g_error_free(err);
  if (r) g_variant_unref(r);
  g_object_unref(c);
  return r != nullptr;
}

bool PrivateDesktop::set_locked(bool locked) {
  return call(true, kLogind, "/org/freedesktop/login1/session/c1", "org.freedesktop.login1.Session", "SetLockedHint",
              locked ? "(true,)" : "(false,)");
}

bool PrivateDesktop::set_active(bool active) {
  return call(true, kLogind, "/org/freedesktop/login1/session/c1", "org.freedesktop.DBus.Properties", "Set",
              active ? "('org.freedesktop.login1.Session', 'Active', <true>)"
                     : "('org.freedesktop.login1.Session', 'Active', <false>)");
}

bool PrivateDesktop::set_preparing_for_sleep(bool preparing) {
  return call(true, kLogind, "/org/freedesktop/login1", "org.freedesktop.DBus.Properties", "Set",
              preparing ? "('org.freedesktop.login1.Manager', 'PreparingForSleep', <true>)"
                        : "('org.freedesktop.login1.Manager', 'PreparingForSleep', <false>)");
}

bool PrivateDesktop::signal_prepare_for_sleep(bool start) {
  return call(true, kLogind, "/org/freedesktop/login1", "org.freedesktop.DBus.Mock", "EmitSignal",
              start ? "('org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', [<true>])"
                    : "('org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', [<false>])");
}

bool PrivateDesktop::spoof_logind_signal(const char* path, const char* iface, const char* member,
                                         const char* args_text) {
  GDBusConnection* c = connect(system_bus_);
  if (!c) return false;
  GVariant* args = g_variant_parse(nullptr, args_text, nullptr, nullptr, nullptr);
  const bool sent = args && g_dbus_connection_emit_signal(c, nullptr, path, iface, member, args, nullptr) &&
                    g_dbus_connection_flush_sync(c, nullptr, nullptr);
  g_object_unref(c);
  return sent;
}

bool PrivateDesktop::set_session_leader(pid_t pid) {
  const std::string args = "('org.freedesktop.login1.Session', 'Leader', <uint32 " + std::to_string(pid) + ">)";
  return call(true, kLogind, "/org/freedesktop/login1/session/c1", "org.freedesktop.DBus.Properties", "Set",
              args.c_str());
}

bool PrivateDesktop::set_session_type(const std::string& type) {
  const std::string args = "('org.freedesktop.login1.Session', 'Type', <'" + type + "'>)";
  return call(true, kLogind, "/org/freedesktop/login1/session/c1", "org.freedesktop.DBus.Properties", "Set",
              args.c_str());
}

pid_t PrivateDesktop::start_session_mock(const std::string& name, const std::string& path, const std::string& iface) {
  const pid_t pid = start_detached({"/usr/bin/python3", "-m", "dbusmock", "--session", name, path, iface});
  if (pid <= 0 || !eventually([&] { return has_owner(session_bus_, name.c_str()); }, kStartDeadline,
                              std::chrono::milliseconds(100))) {
    return -1;
  }
  return pid;
}

bool PrivateDesktop::add_mock_method(const std::string& name, const std::string& path, const std::string& iface,
                                     const std::string& method, const std::string& in, const std::string& out,
                                     const std::string& code) {
  auto quote = [](const std::string& text) {
    GVariant* v = g_variant_ref_sink(g_variant_new_string(text.c_str()));
    gchar* printed = g_variant_print(v, FALSE);
    std::string out_text(printed);
    g_free(printed);
    g_variant_unref(v);
    return out_text;
  };
  const std::string args =
      "(" + quote(iface) + ", " + quote(method) + ", " + quote(in) + ", " + quote(out) + ", " + quote(code) + ")";
  return call(false, name.c_str(), path.c_str(), "org.freedesktop.DBus.Mock", "AddMethod", args.c_str());
}

namespace {
std::string quoted(const std::string& text) {
  GVariant* v = g_variant_ref_sink(g_variant_new_string(text.c_str()));
  gchar* printed = g_variant_print(v, FALSE);
  std::string out(printed);
  g_free(printed);
  g_variant_unref(v);
  return out;
}
}  // namespace

bool PrivateDesktop::add_mock_property(const std::string& name, const std::string& path, const std::string& iface,
                                       const std::string& property, const std::string& value) {
  const std::string args = "(" + quoted(iface) + ", " + quoted(property) + ", " + value + ")";
  return call(false, name.c_str(), path.c_str(), "org.freedesktop.DBus.Mock", "AddProperty", args.c_str());
}

bool PrivateDesktop::set_mock_property(const std::string& name, const std::string& path, const std::string& iface,
                                       const std::string& property, const std::string& value) {
  const std::string args = "(" + quoted(iface) + ", " + quoted(property) + ", " + value + ")";
  return call(false, name.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Set", args.c_str());
}

bool PrivateDesktop::set_player_status(const std::string& status) {
  const std::string args = "('org.mpris.MediaPlayer2.Player', 'PlaybackStatus', <'" + status + "'>)";
  return call(false, kPlayer, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Set", args.c_str());
}

std::optional<int32_t> PrivateDesktop::take_idle_inhibitor() {
  GDBusConnection* c = connect(system_bus_);
  if (!c) return std::nullopt;
  GUnixFDList* fds = nullptr;
  GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
      c, kLogind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
      g_variant_new("(ssss)", "idle", "test", "media", "block"), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr, &fds, nullptr, nullptr);
  g_object_unref(c);
  if (!r) return std::nullopt;
  g_variant_unref(r);
  if (fds) {
    gint n = 0;
    gint* stolen = g_unix_fd_list_steal_fds(fds, &n);
    if (n > 0) inhibitor_fd_ = stolen[0];
    g_free(stolen);
    g_object_unref(fds);
  }
  return 123456;  // the pid the logind template reports for every inhibitor
}

}  // namespace holvanta::guitest
