#include "platform/linux/logind_requests.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace holvanta {
namespace {

constexpr const char* kBusName = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManagerIface = "org.freedesktop.login1.Manager";
constexpr int kCallTimeoutMs = 5000;

// Calls one method and drops the reply; answers the reply (caller unrefs) or null on failure.
GVariant* call(GDBusConnection* bus, const char* path, const char* iface, const char* method, GVariant* args,
               const GVariantType* reply_type) {
  GError* err = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kBusName, path, iface, method, args, reply_type,
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &err);
  if (err) g_error_free(err);
  return reply;
}

void with_system_bus(void (*work)(GDBusConnection*)) {
  std::thread([work] {
    GError* err = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &err);
    if (!bus) {
      if (err) g_error_free(err);
      return;
    }
    work(bus);
    g_object_unref(bus);
  }).detach();
}

void terminate_own_session(GDBusConnection* bus) {
  GVariant* reply = call(bus, kManagerPath, kManagerIface, "GetSessionByPID",
                         g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"));
  if (reply) {
    const gchar* session_path = nullptr;
    g_variant_get(reply, "(&o)", &session_path);
    if (GVariant* done = call(bus, session_path, "org.freedesktop.login1.Session", "Terminate", nullptr, nullptr)) {
      g_variant_unref(done);
    }
    g_variant_unref(reply);
    return;
  }
  // A process started outside the session's scope still knows its session from the environment.
  const char* id = std::getenv("XDG_SESSION_ID");
  if (!id || !*id) return;
  if (GVariant* done = call(bus, kManagerPath, kManagerIface, "TerminateSession", g_variant_new("(s)", id), nullptr)) {
    g_variant_unref(done);
  }
}

void power_off(GDBusConnection* bus) {
  if (GVariant* done = call(bus, kManagerPath, kManagerIface, "PowerOff", g_variant_new("(b)", FALSE), nullptr)) {
    g_variant_unref(done);
  }
}

class LogindSessionRequests final : public SessionRequests {
 public:
  void logout() override { with_system_bus(&terminate_own_session); }
  void shutdown() override { with_system_bus(&power_off); }
};

}  // namespace

std::shared_ptr<SessionRequests> make_logind_session_requests() { return std::make_shared<LogindSessionRequests>(); }

}  // namespace holvanta
