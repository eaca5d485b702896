// Stand-ins for the services that end a desktop session, for the whole-program tests: a private
// system bus with a mock logind (one login session, "c1", whose id the program finds in
// XDG_SESSION_ID), and a mock session manager on the test's own session bus (dbus-run-session).
// Both are python3-dbusmock processes, driven and read through gdbus.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"
#include "wait.hpp"

namespace holvanta::guitest {

class SessionMocks {
 public:
  static constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c1";
  static constexpr const char* kClientPath = "/org/gnome/SessionManager/Client1";

  SessionMocks() {
    FILE* bus = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    char line[512];
    if (bus && std::fgets(line, sizeof line, bus)) {
      system_address_ = trimmed(line);
      if (std::fgets(line, sizeof line, bus)) bus_pid_ = std::atoi(line);
    }
    if (bus) pclose(bus);
    if (system_address_.empty()) return;
    env_.set("DBUS_SYSTEM_BUS_ADDRESS", system_address_).set("XDG_SESSION_ID", "c1");

    logind_ = spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"});
    manager_ = spawn({"/usr/bin/python3", "-m", "dbusmock", "org.gnome.SessionManager", "/org/gnome/SessionManager",
                      "org.gnome.SessionManager"});
    // Each poll starts a gdbus process: a slower pace leaves the machine to the mocks starting.
    constexpr auto pace = std::chrono::milliseconds(200);
    ok_ = eventually(
              [&] {
                return gdbus("--system", "org.freedesktop.login1", "/org/freedesktop/login1",
                             "org.freedesktop.DBus.Mock.AddSession 'c1' 'seat0' 0 'root' true")
                    .ok;
              },
              kStartDeadline, pace) &&
          eventually(
              [&] {
                return gdbus("--session", "org.gnome.SessionManager", "/org/gnome/SessionManager",
                             "org.freedesktop.DBus.Mock.AddMethod 'org.gnome.SessionManager' 'RegisterClient' 'ss' 'o' "
                             "\"ret = '/org/gnome/SessionManager/Client1'\"")
                    .ok;
              },
              kStartDeadline, pace) &&
          manager("/org/gnome/SessionManager",
                  "org.freedesktop.DBus.Mock.AddObject '/org/gnome/SessionManager/Client1' "
                  "'org.gnome.SessionManager.ClientPrivate' '@a{sv} {}' "
                  "\"[('EndSessionResponse', 'bs', '', '')]\"")
              .ok;
  }

  ~SessionMocks() {
    for (pid_t pid : {logind_, manager_, bus_pid_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }

  bool ok() const { return ok_; }

  struct Reply {
    bool ok = false;
    std::string text;
  };

  Reply logind(const std::string& path, const std::string& call) {
    return gdbus("--system", "org.freedesktop.login1", path, call);
  }
  Reply manager(const std::string& path, const std::string& call) {
    return gdbus("--session", "org.gnome.SessionManager", path, call);
  }

  // Whether the mock at `path` has been called with `method` since the last reset of its calls.
  bool logind_called(const std::string& path, const std::string& method) {
    return called(logind(path, "org.freedesktop.DBus.Mock.GetMethodCalls '" + method + "'"));
  }
  bool manager_called(const std::string& path, const std::string& method) {
    return called(manager(path, "org.freedesktop.DBus.Mock.GetMethodCalls '" + method + "'"));
  }
  void forget_calls() {
    for (auto path : {"/org/freedesktop/login1", kSessionPath}) logind(path, "org.freedesktop.DBus.Mock.ClearCalls");
    for (auto path : {"/org/gnome/SessionManager", kClientPath}) manager(path, "org.freedesktop.DBus.Mock.ClearCalls");
  }

 private:
  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }

  static bool called(const Reply& r) { return r.ok && r.text.find("@a(tav) []") == std::string::npos; }

  static pid_t spawn(std::initializer_list<const char*> argv) {
    std::vector<char*> args;
    for (const char* a : argv) args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      execv(args[0], args.data());
      _exit(127);
    }
    return pid;
  }

  static Reply gdbus(const std::string& bus, const std::string& dest, const std::string& path,
                     const std::string& call) {
    const std::string cmd =
        "gdbus call " + bus + " --dest " + dest + " --object-path " + path + " --method " + call + " 2>&1";
    Reply r;
    FILE* out = popen(cmd.c_str(), "r");
    if (!out) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) r.text.append(buf, n);
    r.ok = pclose(out) == 0;
    return r;
  }

  std::string system_address_;
  testing::ScopedEnv env_;  // given back after the bus is gone
  pid_t bus_pid_ = 0;
  pid_t logind_ = 0;
  pid_t manager_ = 0;
  bool ok_ = false;
};

}  // namespace holvanta::guitest
