#include "platform/linux/session_end.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/linux/logind.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {
namespace {
constexpr const char* kSessionManager = "org.gnome.SessionManager";
constexpr const char* kSessionManagerPath = "/org/gnome/SessionManager";
constexpr const char* kClientPrivate = "org.gnome.SessionManager.ClientPrivate";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// The question asked when a signal arrives runs on the main thread while the agent is stopping.
constexpr int kSignalQueryTimeoutMs = 500;
constexpr int kCallTimeoutMs = 5000;

bool cancelled(GError* err) { return err && g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

class DbusSessionEndWatcher final : public SessionEndWatcher {
 public:
  DbusSessionEndWatcher(const std::string& app_id, std::function<void()> on_end)
      : app_id_(app_id), on_end_(std::move(on_end)), cancel_(g_cancellable_new()) {
    // The session manager hands its autostart id to this process only; the pages' helper processes
    // must not register with it again. Read before the bus threads start, as unsetenv needs.
    if (const char* id = std::getenv("DESKTOP_AUTOSTART_ID")) startup_id_ = id;
    unsetenv("DESKTOP_AUTOSTART_ID");
    g_bus_get(G_BUS_TYPE_SYSTEM, cancel_, &DbusSessionEndWatcher::system_bus_ready, this);
    g_bus_get(G_BUS_TYPE_SESSION, cancel_, &DbusSessionEndWatcher::session_bus_ready, this);
  }

  ~DbusSessionEndWatcher() override {
    g_cancellable_cancel(cancel_);
    for (auto [bus, id] :
         {std::pair{system_, shutdown_sub_}, std::pair{system_, state_sub_}, std::pair{session_bus_, client_sub_}}) {
      if (bus && id) g_dbus_connection_signal_unsubscribe(bus, id);
    }
    if (system_) g_object_unref(system_);
    if (session_bus_) g_object_unref(session_bus_);
    g_object_unref(cancel_);
  }

  bool session_ending() override {
    if (ending_) return true;
    if (!system_) return false;
    if (auto preparing = get_property(logind::kPath, logind::kManager, "PreparingForShutdown")) {
      bool yes = g_variant_is_of_type(preparing, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(preparing);
      g_variant_unref(preparing);
      if (yes) return true;
    }
    if (session_path_.empty()) return false;
    if (auto state = get_property(session_path_.c_str(), logind::kSession, "State")) {
      bool closing = g_variant_is_of_type(state, G_VARIANT_TYPE_STRING) &&
                     std::strcmp(g_variant_get_string(state, nullptr), "closing") == 0;
      g_variant_unref(state);
      if (closing) return true;
    }
    return false;
  }

 private:
  // Answers the property's value (caller unrefs) or null.
  GVariant* get_property(const char* path, const char* iface, const char* name) {
    GError* err = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        system_, logind::kBus, path, kProperties, "Get", g_variant_new("(ss)", iface, name), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kSignalQueryTimeoutMs, nullptr, &err);
    if (!reply) {
      g_clear_error(&err);
      return nullptr;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  void end(const char* why) {
    ending_ = true;
    if (ended_) return;
    ended_ = true;
    log::info(log_target::kSession, "[Session] {}: the agent ends with the session", why);
    if (on_end_) on_end_();
  }

  // --- logind -----------------------------------------------------------------------------------

  static void system_bus_ready(GObject*, GAsyncResult* res, gpointer data) {
    GError* err = nullptr;
    GDBusConnection* bus = g_bus_get_finish(res, &err);
    if (!bus) {
      g_clear_error(&err);  // no system bus: nothing to watch (also when cancelled)
      return;
    }
    auto* self = static_cast<DbusSessionEndWatcher*>(data);
    self->system_ = bus;
    self->shutdown_sub_ = g_dbus_connection_signal_subscribe(
        bus, logind::kBus, logind::kManager, "PrepareForShutdown", logind::kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &DbusSessionEndWatcher::prepare_for_shutdown, self, nullptr);
    g_dbus_connection_call(bus, logind::kBus, logind::kPath, logind::kManager, "GetSessionByPID",
                           g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, self->cancel_,
                           &DbusSessionEndWatcher::session_by_pid, self);
  }

  // Empty when the call was cancelled: the watcher may be gone. Otherwise the reply, null on failure.
  static std::optional<GVariant*> finish_call(GObject* source, GAsyncResult* res) {
    GError* err = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &err);
    if (cancelled(err)) {
      g_error_free(err);
      return std::nullopt;
    }
    g_clear_error(&err);
    return reply;
  }

  static void session_by_pid(GObject* source, GAsyncResult* res, gpointer data) {
    const auto finished = finish_call(source, res);
    if (!finished) return;
    GVariant* reply = *finished;
    auto* self = static_cast<DbusSessionEndWatcher*>(data);
    if (reply) {
      self->watch_session(reply);
      return;
    }
    // A process started outside its session's scope still knows the session from the environment.
    const char* id = std::getenv("XDG_SESSION_ID");
    if (!id || !*id) return;
    g_dbus_connection_call(self->system_, logind::kBus, logind::kPath, logind::kManager, "GetSession",
                           g_variant_new("(s)", id), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           kCallTimeoutMs, self->cancel_, &DbusSessionEndWatcher::session_by_id, self);
  }

  static void session_by_id(GObject* source, GAsyncResult* res, gpointer data) {
    const auto reply = finish_call(source, res);
    if (reply && *reply) static_cast<DbusSessionEndWatcher*>(data)->watch_session(*reply);
  }

  void watch_session(GVariant* reply) {
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    session_path_ = path;
    g_variant_unref(reply);
    state_sub_ = g_dbus_connection_signal_subscribe(system_, logind::kBus, kProperties, "PropertiesChanged",
                                                    session_path_.c_str(), logind::kSession, G_DBUS_SIGNAL_FLAGS_NONE,
                                                    &DbusSessionEndWatcher::session_properties_changed, this, nullptr);
  }

  static void prepare_for_shutdown(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* params, gpointer data) {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) return;
    gboolean starting = FALSE;
    g_variant_get(params, "(b)", &starting);
    if (starting) static_cast<DbusSessionEndWatcher*>(data)->end("the system prepares to shut down");
  }

  static void session_properties_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                         GVariant* params, gpointer data) {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    GVariant* changed = g_variant_get_child_value(params, 1);
    const gchar* state = nullptr;
    bool closing = g_variant_lookup(changed, "State", "&s", &state) && std::strcmp(state, "closing") == 0;
    g_variant_unref(changed);
    if (closing) static_cast<DbusSessionEndWatcher*>(data)->end("the login session is closing");
  }

  // --- the desktop's session manager -----------------------------------------------------------

  static void session_bus_ready(GObject*, GAsyncResult* res, gpointer data) {
    GError* err = nullptr;
    GDBusConnection* bus = g_bus_get_finish(res, &err);
    if (!bus) {
      g_clear_error(&err);
      return;
    }
    auto* self = static_cast<DbusSessionEndWatcher*>(data);
    self->session_bus_ = bus;
    g_dbus_connection_call(bus, kSessionManager, kSessionManagerPath, kSessionManager, "RegisterClient",
                           g_variant_new("(ss)", self->app_id_.c_str(), self->startup_id_.c_str()),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, self->cancel_,
                           &DbusSessionEndWatcher::client_registered, self);
  }

  static void client_registered(GObject* source, GAsyncResult* res, gpointer data) {
    GError* err = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &err);
    if (!reply) {
      g_clear_error(&err);  // no session manager on this desktop
      return;
    }
    auto* self = static_cast<DbusSessionEndWatcher*>(data);
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    self->client_path_ = path;
    g_variant_unref(reply);
    self->client_sub_ = g_dbus_connection_signal_subscribe(
        self->session_bus_, kSessionManager, kClientPrivate, nullptr, self->client_path_.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &DbusSessionEndWatcher::client_signal, self, nullptr);
  }

  static void client_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*,
                            gpointer data) {
    auto* self = static_cast<DbusSessionEndWatcher*>(data);
    const std::string_view name = signal;
    if (name == "QueryEndSession") {
      self->answer_end_session();
    } else if (name == "EndSession") {
      self->answer_end_session();
      self->end("the session manager ends the session");
    } else if (name == "Stop") {
      self->end("the session manager stops the agent");
    }
  }

  // The session manager waits for every client's answer before it goes on.
  void answer_end_session() {
    g_dbus_connection_call(session_bus_, kSessionManager, client_path_.c_str(), kClientPrivate, "EndSessionResponse",
                           g_variant_new("(bs)", TRUE, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                           nullptr, nullptr, nullptr);
  }

  const std::string app_id_;
  std::string startup_id_;
  std::function<void()> on_end_;
  GCancellable* cancel_;
  GDBusConnection* system_ = nullptr;
  GDBusConnection* session_bus_ = nullptr;
  guint shutdown_sub_ = 0;
  guint state_sub_ = 0;
  guint client_sub_ = 0;
  std::string session_path_;
  std::string client_path_;
  bool ending_ = false;
  bool ended_ = false;
};

}  // namespace

std::shared_ptr<SessionEndWatcher> start_session_end_watcher(const std::string& app_id, std::function<void()> on_end) {
  return std::make_shared<DbusSessionEndWatcher>(app_id, std::move(on_end));
}

}  // namespace holvanta
