#include "platform/linux/session_services.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/linux/logind.hpp"
#include "platform/linux/process_table.hpp"

namespace holvanta {
namespace {

constexpr const char* kProps = "org.freedesktop.DBus.Properties";
constexpr auto kServicesRetryAfter = std::chrono::seconds(5);

int timeout_ms() { return static_cast<int>(SessionServices::kCallTimeout.count()); }

// One call; the reply (caller unrefs) or null on any failure.
GVariant* call(GDBusConnection* bus, const char* dest, const char* path, const char* iface, const char* method,
               GVariant* args, const char* reply_type) {
  if (!bus) {
    if (args) g_variant_unref(g_variant_ref_sink(args));
    return nullptr;
  }
  GError* err = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, dest, path, iface, method, args,
                                                reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms(), nullptr, &err);
  if (err) g_error_free(err);
  return reply;
}

std::optional<bool> bool_property(GDBusConnection* bus, const char* dest, const char* path, const char* iface,
                                  const char* name) {
  GVariant* r = call(bus, dest, path, kProps, "Get", g_variant_new("(ss)", iface, name), "(v)");
  if (!r) return std::nullopt;
  GVariant* v = nullptr;
  g_variant_get(r, "(v)", &v);
  std::optional<bool> out;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) out = g_variant_get_boolean(v) != FALSE;
  g_variant_unref(v);
  g_variant_unref(r);
  return out;
}

std::optional<std::string> object_path_reply(GVariant* r) {
  if (!r) return std::nullopt;
  const gchar* path = nullptr;
  g_variant_get(r, "(&o)", &path);
  std::optional<std::string> out;
  if (path && std::string_view(path) != "/") out = path;
  g_variant_unref(r);
  return out;
}

std::optional<int32_t> bus_name_pid(GDBusConnection* bus, const char* name) {
  GVariant* r = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
  if (!r) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(r, "(u)", &pid);
  g_variant_unref(r);
  if (pid == 0 || pid > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(pid);
}

std::optional<std::string> name_owner(GDBusConnection* bus, const char* name) {
  GVariant* r = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                     g_variant_new("(s)", name), "(s)");
  if (!r) return std::nullopt;
  const gchar* owner = nullptr;
  g_variant_get(r, "(&s)", &owner);
  std::optional<std::string> out;
  if (owner && *owner == ':') out = owner;
  g_variant_unref(r);
  return out;
}

std::optional<uint32_t> uint_property(GDBusConnection* bus, const char* dest, const char* path, const char* iface,
                                      const char* name) {
  GVariant* r = call(bus, dest, path, kProps, "Get", g_variant_new("(ss)", iface, name), "(v)");
  if (!r) return std::nullopt;
  GVariant* v = nullptr;
  g_variant_get(r, "(v)", &v);
  std::optional<uint32_t> out;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(v);
  g_variant_unref(v);
  g_variant_unref(r);
  return out;
}

// The process at the other end of a bus connection's socket: the bus daemon itself.
std::optional<int32_t> peer_pid(GDBusConnection* bus) {
  if (!bus) return std::nullopt;
  GIOStream* stream = g_dbus_connection_get_stream(bus);
  if (!G_IS_SOCKET_CONNECTION(stream)) return std::nullopt;
  GSocket* socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream));
  GCredentials* creds = g_socket_get_credentials(socket, nullptr);
  if (!creds) return std::nullopt;
  const pid_t pid = g_credentials_get_unix_pid(creds, nullptr);
  g_object_unref(creds);
  if (pid <= 0) return std::nullopt;
  return static_cast<int32_t>(pid);
}

bool has_token(std::string_view list, std::string_view token) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    if (colon == std::string_view::npos) colon = list.size();
    if (list.substr(start, colon - start) == token) return true;
    start = colon + 1;
  }
  return false;
}

}  // namespace

SessionServices::SessionServices(uint64_t trusted_before)
    : trusted_before_(trusted_before), signals_(g_main_context_new()) {}

SessionServices::~SessionServices() {
  {
    std::lock_guard lock(mu_);
    unwatch();
  }
  if (system_) g_object_unref(system_);
  if (session_) g_object_unref(session_);
  g_main_context_unref(signals_);
}

void SessionServices::on_signal(GDBusConnection*, const char*, const char*, const char*, const char* member,
                                GVariant* params, void* self) {
  static_cast<SessionServices*>(self)->apply_signal(member, params);
}

void SessionServices::apply_signal(const char* member, GVariant* params) {
  if (!logind_state_) {
    changed_ = true;
    return;
  }
  SessionState& s = *logind_state_;
  if (std::string_view(member) == "PrepareForSleep") {
    gboolean start = FALSE;
    if (g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) {
      g_variant_get(params, "(b)", &start);
      s.preparing_for_sleep = start != FALSE;
    } else {
      changed_ = true;
    }
    return;
  }
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) {
    changed_ = true;
    return;
  }
  const gchar* iface = nullptr;
  GVariant* values = nullptr;
  GVariantIter* invalidated = nullptr;
  g_variant_get(params, "(&s@a{sv}as)", &iface, &values, &invalidated);
  const bool session = std::string_view(iface) == logind::kSession;
  const bool manager = std::string_view(iface) == logind::kManager;
  gboolean b = FALSE;
  if (session && g_variant_lookup(values, "LockedHint", "b", &b)) s.screen_locked = b != FALSE;
  if (session && g_variant_lookup(values, "Active", "b", &b)) s.on_console = b != FALSE;
  if (manager && g_variant_lookup(values, "PreparingForSleep", "b", &b)) s.preparing_for_sleep = b != FALSE;
  const gchar* name = nullptr;
  while (g_variant_iter_next(invalidated, "&s", &name)) {
    const std::string_view n(name);
    if ((session && (n == "LockedHint" || n == "Active")) || (manager && n == "PreparingForSleep")) changed_ = true;
  }
  g_variant_iter_free(invalidated);
  g_variant_unref(values);
}

void SessionServices::watch(GDBusConnection* sys, const std::string& session_path, const std::string& owner) {
  if (sys == watched_bus_ && session_path == watched_path_ && owner == watched_owner_) return;
  unwatch();
  g_main_context_push_thread_default(signals_);
  // Matched on logind's unique name: the bus then delivers only what logind itself sent.
  auto subscribe = [&](const char* iface, const char* member, const char* path) {
    watches_.push_back(g_dbus_connection_signal_subscribe(sys, owner.c_str(), iface, member, path, nullptr,
                                                          G_DBUS_SIGNAL_FLAGS_NONE, &SessionServices::on_signal, this,
                                                          nullptr));
  };
  subscribe(kProps, "PropertiesChanged", session_path.c_str());
  subscribe(kProps, "PropertiesChanged", logind::kPath);
  subscribe(logind::kManager, "PrepareForSleep", logind::kPath);
  g_main_context_pop_thread_default(signals_);
  watched_bus_ = sys;
  watched_path_ = session_path;
  watched_owner_ = owner;
  changed_ = true;
}

void SessionServices::unwatch() {
  for (unsigned id : watches_) g_dbus_connection_signal_unsubscribe(watched_bus_, id);
  watches_.clear();
  watched_bus_ = nullptr;
  watched_path_.clear();
  watched_owner_.clear();
  // Callbacks already queued must not outlive the subscriptions' owner.
  while (g_main_context_iteration(signals_, FALSE)) {
  }
}

GDBusConnection* SessionServices::bus(bool system) {
  GDBusConnection*& conn = system ? system_ : session_;
  auto& retry = system ? system_retry_ : session_retry_;
  if (conn && g_dbus_connection_is_closed(conn)) {
    if (system) unwatch();
    g_object_unref(conn);
    conn = nullptr;
  }
  if (conn) return conn;
  const auto now = std::chrono::steady_clock::now();
  if (now < retry) return nullptr;
  retry = now + kServicesRetryAfter;
  // A private connection: a bus that goes away must not end the process, as the shared one would.
  gchar* address = g_dbus_address_get_for_bus_sync(system ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  GError* err = nullptr;
  conn = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  g_free(address);
  if (err) g_error_free(err);
  if (conn) g_dbus_connection_set_exit_on_close(conn, FALSE);
  return conn;
}

std::optional<std::string> SessionServices::logind_session() {
  if (session_path_) return session_path_;
  const auto now = std::chrono::steady_clock::now();
  if (now < session_lookup_retry_) return std::nullopt;
  session_lookup_retry_ = now + kServicesRetryAfter;
  GDBusConnection* sys = bus(true);
  if (!sys) return std::nullopt;
  if (const char* id = std::getenv("XDG_SESSION_ID"); id && *id) {
    session_path_ = object_path_reply(
        call(sys, logind::kBus, logind::kPath, logind::kManager, "GetSession", g_variant_new("(s)", id), "(o)"));
  }
  if (!session_path_) {
    session_path_ = object_path_reply(call(sys, logind::kBus, logind::kPath, logind::kManager, "GetSessionByPID",
                                           g_variant_new("(u)", static_cast<guint32>(::getpid())), "(o)"));
  }
  if (!session_path_) {
    auto user = object_path_reply(call(sys, logind::kBus, logind::kPath, logind::kManager, "GetUser",
                                       g_variant_new("(u)", static_cast<guint32>(::getuid())), "(o)"));
    if (user) {
      GVariant* r =
          call(sys, logind::kBus, user->c_str(), kProps, "Get", g_variant_new("(ss)", logind::kUser, "Display"), "(v)");
      if (r) {
        GVariant* v = nullptr;
        g_variant_get(r, "(v)", &v);
        if (g_variant_is_of_type(v, G_VARIANT_TYPE("(so)"))) {
          const gchar* path = nullptr;
          g_variant_get(v, "(&s&o)", nullptr, &path);
          if (path && std::string_view(path) != "/") session_path_ = path;
        }
        g_variant_unref(v);
        g_variant_unref(r);
      }
    }
  }
  return session_path_;
}

std::optional<bool> SessionServices::screensaver_active() {
  GDBusConnection* ses = bus(false);
  if (!ses) return std::nullopt;
  struct Saver {
    const char* name;
    const char* path;
    const char* iface;
  };
  static constexpr Saver kSavers[] = {
      {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
      {"org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"},
      {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
      {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver", "org.cinnamon.ScreenSaver"},
      {"org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver"},
      {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver", "org.xfce.ScreenSaver"},
  };
  std::optional<bool> out;
  for (const auto& saver : kSavers) {
    auto owner = name_owner(ses, saver.name);
    if (!owner) continue;
    // A name that was free may be taken by any program: only a saver that ran before the agent
    // speaks for the screen.
    auto trusted = trusted_owners_.find(*owner);
    if (trusted == trusted_owners_.end()) {
      if (trusted_owners_.size() > 64) trusted_owners_.clear();
      const auto pid = bus_name_pid(ses, owner->c_str());
      const auto facts = pid ? read_process(*pid, false) : std::nullopt;
      trusted =
          trusted_owners_.emplace(*owner, facts && facts->start_time != 0 && facts->start_time < trusted_before_).first;
    }
    if (!trusted->second) continue;
    GVariant* r = call(ses, owner->c_str(), saver.path, saver.iface, "GetActive", nullptr, "(b)");
    if (!r) continue;
    gboolean active = FALSE;
    g_variant_get(r, "(b)", &active);
    g_variant_unref(r);
    if (active) return true;
    out = false;
  }
  return out;
}

std::optional<SessionState> SessionServices::session_state() {
  std::lock_guard lock(mu_);
  while (g_main_context_iteration(signals_, FALSE)) {
  }
  // The flag any program of the session's user may set: believed outright only with a screen
  // locker that shows the lock.
  // The saver is asked when the flag is raised and then every few seconds while it stands.
  const auto with_locker = [&](std::optional<SessionState> s) {
    if (!s || !s->screen_locked) {
      saver_seen_.reset();
      return s;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!saver_seen_ || now - saver_seen_->first >= kSaverRecheckAfter) {
      saver_seen_.emplace(now, screensaver_active().value_or(false));
    }
    s->locker_unseen = !saver_seen_->second;
    return s;
  };
  if (auto path = logind_session()) {
    GDBusConnection* sys = bus(true);
    const auto now = std::chrono::steady_clock::now();
    if (sys && watched_bus_ == sys && logind_state_ && !changed_ && now - logind_read_at_ < kRecheckAfter) {
      return with_locker(logind_state_);
    }
    // Once a minute at most: logind may have been restarted under another unique name.
    if (sys) {
      if (auto owner = name_owner(sys, logind::kBus)) watch(sys, *path, *owner);
    }
    changed_ = false;
    std::optional<bool> locked, active;
    if (GVariant* r = call(sys, logind::kBus, path->c_str(), kProps, "GetAll", g_variant_new("(s)", logind::kSession),
                           "(a{sv})")) {
      GVariant* all = g_variant_get_child_value(r, 0);
      gboolean b = FALSE;
      if (g_variant_lookup(all, "LockedHint", "b", &b)) locked = b != FALSE;
      if (g_variant_lookup(all, "Active", "b", &b)) active = b != FALSE;
      g_variant_unref(all);
      g_variant_unref(r);
    }
    if (locked && active) {
      SessionState s;
      s.screen_locked = *locked;
      s.on_console = *active;
      s.preparing_for_sleep =
          bool_property(sys, logind::kBus, logind::kPath, logind::kManager, "PreparingForSleep").value_or(false);
      logind_state_ = s;
      logind_read_at_ = now;
      return with_locker(s);
    }
    logind_state_.reset();
    session_type_.reset();
    session_path_.reset();  // the session ended or logind went away: look it up again later
  }
  // No logind session: the desktop's own screen saver tells the lock.
  if (auto active = screensaver_active()) {
    SessionState s;
    s.screen_locked = *active;
    return s;
  }
  return std::nullopt;
}

std::optional<std::vector<int32_t>> SessionServices::display_awake_pids() {
  std::lock_guard lock(mu_);
  bool any_source = false;
  std::vector<int32_t> pids;
  auto add = [&](int32_t pid) {
    if (std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
  };

  if (GDBusConnection* ses = bus(false)) {
    GVariant* names = call(ses, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                           nullptr, "(as)");
    if (names) {
      any_source = true;
      GVariantIter* it = nullptr;
      const gchar* name = nullptr;
      g_variant_get(names, "(as)", &it);
      while (g_variant_iter_next(it, "&s", &name)) {
        if (!std::string_view(name).starts_with("org.mpris.MediaPlayer2.")) continue;
        GVariant* r = call(ses, name, "/org/mpris/MediaPlayer2", kProps, "Get",
                           g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", "PlaybackStatus"), "(v)");
        if (!r) continue;
        GVariant* v = nullptr;
        g_variant_get(r, "(v)", &v);
        bool playing = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) &&
                       std::string_view(g_variant_get_string(v, nullptr)) == "Playing";
        g_variant_unref(v);
        g_variant_unref(r);
        if (!playing) continue;
        if (auto pid = bus_name_pid(ses, name)) add(*pid);
      }
      g_variant_iter_free(it);
      g_variant_unref(names);
    }
  }

  if (GDBusConnection* sys = bus(true)) {
    GVariant* r = call(sys, logind::kBus, logind::kPath, logind::kManager, "ListInhibitors", nullptr, "(a(ssssuu))");
    if (r) {
      any_source = true;
      GVariantIter* it = nullptr;
      const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
      guint32 uid = 0, pid = 0;
      g_variant_get(r, "(a(ssssuu))", &it);
      while (g_variant_iter_next(it, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid)) {
        if (has_token(what, "idle") && std::string_view(mode) == "block" && pid > 0 && pid <= INT32_MAX) {
          add(static_cast<int32_t>(pid));
        }
      }
      g_variant_iter_free(it);
      g_variant_unref(r);
    }
  }
  if (!any_source) return std::nullopt;
  return pids;
}

std::optional<std::string> SessionServices::session_type() {
  std::lock_guard lock(mu_);
  if (session_type_) return session_type_;
  auto path = logind_session();
  if (!path) return std::nullopt;
  GVariant* r = call(bus(true), logind::kBus, path->c_str(), kProps, "Get",
                     g_variant_new("(ss)", logind::kSession, "Type"), "(v)");
  if (!r) return std::nullopt;
  GVariant* v = nullptr;
  g_variant_get(r, "(v)", &v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) session_type_ = g_variant_get_string(v, nullptr);
  g_variant_unref(v);
  g_variant_unref(r);
  return session_type_;
}

std::optional<double> SessionServices::desktop_idle_seconds() {
  std::lock_guard lock(mu_);
  GDBusConnection* ses = bus(false);
  if (GVariant* r = call(ses, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                         "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr, "(t)")) {
    guint64 ms = 0;
    g_variant_get(r, "(t)", &ms);
    g_variant_unref(r);
    return static_cast<double>(ms) / 1000.0;
  }
  for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
    if (GVariant* r = call(ses, "org.freedesktop.ScreenSaver", path, "org.freedesktop.ScreenSaver",
                           "GetSessionIdleTime", nullptr, "(u)")) {
      guint32 seconds = 0;
      g_variant_get(r, "(u)", &seconds);
      g_variant_unref(r);
      return static_cast<double>(seconds);
    }
  }
  return std::nullopt;
}

std::vector<int32_t> SessionServices::session_process_pids() {
  std::lock_guard lock(mu_);
  std::vector<int32_t> pids;
  auto add = [&](std::optional<int64_t> pid) {
    if (pid && *pid > 1 && *pid <= INT32_MAX) pids.push_back(static_cast<int32_t>(*pid));
  };
  add(peer_pid(bus(false)));
  GDBusConnection* sys = bus(true);
  if (auto path = logind_session()) add(uint_property(sys, logind::kBus, path->c_str(), logind::kSession, "Leader"));
  const std::string unit = "user@" + std::to_string(::getuid()) + ".service";
  if (auto unit_path = object_path_reply(call(sys, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                              "org.freedesktop.systemd1.Manager", "GetUnit",
                                              g_variant_new("(s)", unit.c_str()), "(o)"))) {
    add(uint_property(sys, "org.freedesktop.systemd1", unit_path->c_str(), "org.freedesktop.systemd1.Service",
                      "MainPID"));
  }
  return pids;
}

std::vector<int32_t> SessionServices::desktop_name_owner_pids() {
  std::lock_guard lock(mu_);
  std::vector<int32_t> pids;
  GDBusConnection* ses = bus(false);
  // The desktop shells, session managers and the user's service manager, by the names they hold
  // while they run.
  static constexpr const char* kDesktopNames[] = {
      "org.gnome.Shell",
      "org.gnome.SessionManager",
      "org.kde.plasmashell",
      "org.kde.ksmserver",
      "org.kde.KWin",
      "org.xfce.SessionManager",
      "org.mate.SessionManager",
      "org.cinnamon",
      "org.freedesktop.systemd1",
  };
  for (const char* name : kDesktopNames) {
    if (auto pid = bus_name_pid(ses, name); pid && *pid > 1) pids.push_back(*pid);
  }
  return pids;
}

}  // namespace holvanta
