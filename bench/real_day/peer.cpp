#include "peer.hpp"

#include <gio/gio.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace holvanta::bench {
namespace {

constexpr const char* kPeerLogind = "org.freedesktop.login1";
constexpr const char* kDaemonLog = "/var/log/timekpr.log";
constexpr const char* kDaemonHome = "/usr/lib/python3/dist-packages/timekpr";

// Starts argv with the system bus at `bus` (when given) and, in `cwd` (when given); its output
// goes nowhere. "{fd}" in argv becomes the write end of a pipe whose first line is returned.
pid_t spawn_peer(std::vector<std::string> argv, const std::string& bus, const char* cwd,
                 std::optional<std::string>* line) {
  int fds[2] = {-1, -1};
  if (line && pipe(fds) != 0) return -1;
  for (auto& a : argv)
    if (auto at = a.find("{fd}"); at != std::string::npos) a.replace(at, 4, std::to_string(fds[1]));
  pid_t pid = fork();
  if (pid == 0) {
    if (!bus.empty()) setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.c_str(), 1);
    if (cwd && chdir(cwd) != 0) _exit(127);
    if (fds[0] >= 0) close(fds[0]);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (line) {
    close(fds[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      text.push_back(c);
    }
    close(fds[0]);
    if (!text.empty()) *line = text;
  }
  return pid;
}

bool peer_call(const std::string& address, const char* dest, const char* path, const char* iface, const char* method,
               const std::string& args_text, bool* answer = nullptr) {
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
  if (!c) return false;
  g_dbus_connection_set_exit_on_close(c, FALSE);
  GVariant* args = args_text.empty() ? nullptr : g_variant_parse(nullptr, args_text.c_str(), nullptr, nullptr, nullptr);
  GVariant* r = g_dbus_connection_call_sync(c, dest, path, iface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                            nullptr, nullptr);
  if (r && answer && g_variant_is_of_type(r, G_VARIANT_TYPE("(b)"))) {
    gboolean b = FALSE;
    g_variant_get(r, "(b)", &b);
    *answer = b != FALSE;
  }
  if (r) g_variant_unref(r);
  g_object_unref(c);
  return r != nullptr;
}

bool peer_owned(const std::string& address, const char* name) {
  bool answer = false;
  return peer_call(address, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                   std::string("('") + name + "',)", &answer) &&
         answer;
}

template <typename F>
bool peer_within(std::chrono::seconds limit, F&& done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

long peer_log_size(const char* path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<long>(size);
}

}  // namespace

PeerWorld::PeerWorld() {
  const passwd* account = getpwnam(kAccount);
  if (!account || access("/usr/bin/timekprd", X_OK) != 0 || access("/usr/bin/timekpra", X_OK) != 0) {
    error_ = "timekpr-next or its account is missing (make bench runs bench/real_day/peer setup)";
    return;
  }
  const uid_t uid = account->pw_uid;
  std::optional<std::string> address;
  children_.push_back(
      spawn_peer({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, "", nullptr, &address));
  if (!address) {
    error_ = "its bus did not start";
    return;
  }
  bus_ = *address;
  // Debian's python, where python3-dbusmock lives, whatever python comes first on PATH.
  children_.push_back(
      spawn_peer({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"}, bus_, nullptr, nullptr));
  if (!peer_within(std::chrono::seconds(60), [&] { return peer_owned(bus_, kPeerLogind); })) {
    error_ = "its logind mock did not come up";
    return;
  }
  const std::string session = "('c2', 'seat0', uint32 " + std::to_string(uid) + ", '" + kAccount + "', true)";
  if (!peer_call(bus_, kPeerLogind, "/org/freedesktop/login1", "org.freedesktop.DBus.Mock", "AddSeat", "('seat0',)") ||
      !peer_call(bus_, kPeerLogind, "/org/freedesktop/login1", "org.freedesktop.DBus.Mock", "AddSession", session) ||
      !peer_call(bus_, kPeerLogind, "/org/freedesktop/login1/session/c2", "org.freedesktop.DBus.Properties", "Set",
                 "('org.freedesktop.login1.Session', 'Type', <'x11'>)")) {
    error_ = "its logind mock refused the session";
    return;
  }
  log_start_ = peer_log_size(kDaemonLog);
  daemon_ = spawn_peer({"/usr/bin/timekprd"}, bus_, kDaemonHome, nullptr);
  children_.push_back(daemon_);
  if (!peer_within(std::chrono::seconds(60), [&] { return peer_owned(bus_, "com.timekpr.server"); })) {
    error_ = "timekprd did not come up";
    return;
  }
  pid_t admin = spawn_peer({"/usr/bin/timekpra", "--settimelimits", kAccount, "7200;7200;7200;7200;7200;7200;7200"},
                           bus_, nullptr, nullptr);
  int status = 0;
  if (admin < 0 || waitpid(admin, &status, 0) != admin || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error_ = "timekpra could not give the account a limit";
    return;
  }
  if (!peer_within(std::chrono::seconds(60), [&] { return tracking(); }))
    error_ = "timekprd does not count the session";
}

PeerWorld::~PeerWorld() {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (*it <= 0) continue;
    kill(*it, SIGTERM);
    waitpid(*it, nullptr, 0);
  }
}

bool PeerWorld::tracking() const {
  std::ifstream in(kDaemonLog);
  in.seekg(log_start_);
  const std::string counted = std::string("get time for \"") + kAccount + "\", tltd";
  for (std::string line; std::getline(in, line);)
    if (line.find(counted) != std::string::npos) return true;
  return false;
}

}  // namespace holvanta::bench
