#include "platform/linux/logind_requests.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/linux/logind.hpp"

namespace holvanta {
namespace {

constexpr int kCallTimeoutMs = 5000;

Status failure_of(GError* err) {
  Status st = fail(err ? err->message : "no reply");
  if (err) g_error_free(err);
  return st;
}

// Calls one method; answers the reply (the caller unrefs it) or why there is none.
Result<GVariant*> call(GDBusConnection* bus, const char* path, const char* iface, const char* method, GVariant* args,
                       const GVariantType* reply_type) {
  GError* err = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, logind::kBus, path, iface, method, args, reply_type,
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &err);
  if (!reply) return std::unexpected(failure_of(err).error());
  return reply;
}

Status called(Result<GVariant*> reply) {
  if (!reply) return std::unexpected(reply.error());
  g_variant_unref(*reply);
  return {};
}

void with_system_bus(Status (*work)(GDBusConnection*), Platform::SessionRequestDone done) {
  std::thread([work, done = std::move(done)] {
    GError* err = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &err);
    Status outcome = bus ? work(bus) : failure_of(err);
    if (bus) g_object_unref(bus);
    if (done) done(outcome);
  }).detach();
}

Status terminate_own_session(GDBusConnection* bus) {
  auto reply = call(bus, logind::kPath, logind::kManager, "GetSessionByPID",
                    g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"));
  if (reply) {
    const gchar* session_path = nullptr;
    g_variant_get(*reply, "(&o)", &session_path);
    Status ended = called(call(bus, session_path, logind::kSession, "Terminate", nullptr, nullptr));
    g_variant_unref(*reply);
    return ended;
  }
  // A process started outside the session's scope still knows its session from the environment.
  const char* id = std::getenv("XDG_SESSION_ID");
  if (!id || !*id) return std::unexpected(reply.error());
  return called(call(bus, logind::kPath, logind::kManager, "TerminateSession", g_variant_new("(s)", id), nullptr));
}

Status power_off(GDBusConnection* bus) {
  return called(call(bus, logind::kPath, logind::kManager, "PowerOff", g_variant_new("(b)", FALSE), nullptr));
}

class LogindSessionRequests final : public SessionRequests {
 public:
  void logout(Platform::SessionRequestDone done) override { with_system_bus(&terminate_own_session, std::move(done)); }
  void shutdown(Platform::SessionRequestDone done) override { with_system_bus(&power_off, std::move(done)); }
};

}  // namespace

std::shared_ptr<SessionRequests> make_logind_session_requests() { return std::make_shared<LogindSessionRequests>(); }

}  // namespace holvanta
