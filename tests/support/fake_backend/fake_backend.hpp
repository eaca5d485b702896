// A fake of the hosted backend on 127.0.0.1, for tests and end-to-end runs.
//
// It speaks the REST/RPC routes under "/rest/v1" and the realtime websocket
// "/realtime/v1/websocket" (Phoenix channel frames), over plain HTTP or HTTPS with a test
// certificate. It keeps real state for what the agent writes and reads back (devices and pairing
// codes, daily states, shared budgets, notifications), logs every request with its headers and
// body, and can be scripted per route: status, body, headers, delay, a hang, a dropped connection.
// Its websocket joins channels, answers heartbeats, and can ring, stay silent, refuse, close or drop.
//
// Routes under "/__fake/" control it over HTTP (used by the stand-alone executable); they are not
// logged. Every method is thread-safe; the server runs on one thread of its own and stops in the
// destructor.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.hpp"

namespace holvanta::testing {

inline constexpr const char* kFakeAnonKey = "anon-test-key";

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;
  Json json;              // the parsed body; null when there is none or it is not JSON
  size_t wire_bytes = 0;  // request line, headers and body as they arrived

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

// The body is JSON written compactly with the keys of every object in ascending byte order, as
// the agent writes every body. The fake answers 400 to a body that is not.
bool canonical_body(const RecordedRequest& request);

struct RouteScript {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
  bool hang = false;       // never answers
  bool drop = false;       // closes the connection without an answer
  int times = -1;          // requests it serves before the next script (or the default) takes over; -1 forever
  bool pass = false;       // the fake answers as it would without a script (to fail only a later request)
                           // with `drop`: it does what the request asks, then the answer is lost
  bool no_length = false;  // sends the body chunked: no length is announced
  // Sends this many body bytes, then closes: after announcing the whole length, or with `no_length`
  // without any (the close then marks the end of the body).
  std::optional<size_t> cut_after;
};

struct PairingGrant {
  std::string family_id = "family-1";
  std::optional<std::string> profile_id;
  std::optional<std::string> child_name;
};

struct FakeDevice {
  std::string id;
  std::string token;
  std::string family_id;
  std::optional<std::string> name;
  std::string os_type;
  bool online = true;
  int heartbeats = 0;
  std::optional<std::string> profile_id;  // the child the device was paired for
};

struct FakeNotification {
  std::string type;
  Json params;
  std::string click_url;
};

enum class WsMode {
  Normal,            // joins and answers heartbeats
  RefuseJoin,        // answers the join with status "error"
  SilentJoin,        // never answers the join
  NoHeartbeatReply,  // joins, then stays silent
};

struct FakeBackendOptions {
  bool tls = false;
  std::string cert_file;  // PEM chain served on TLS
  std::string key_file;
  uint16_t port = 0;  // 0 picks a free port
  std::string anon_key = kFakeAnonKey;
};

class FakeBackend {
 public:
  explicit FakeBackend(FakeBackendOptions options = {});
  ~FakeBackend();
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  uint16_t port() const;
  // "http://127.0.0.1:{port}", or "https://localhost:{port}" with TLS.
  std::string url() const;
  const std::string& anon_key() const;

  // Scripts queue per path ("/rest/v1/rpc/device_heartbeat"); the first that still has turns answers.
  void script(const std::string& path, RouteScript script);
  void clear_scripts();

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(std::string_view path) const;
  void clear_requests();
  // Waits (on a condition variable) until at least n requests reached `path`; false on time-out.
  bool wait_for_requests(std::string_view path, size_t n, std::chrono::milliseconds timeout) const;

  void add_pairing_code(const std::string& code, PairingGrant grant = {});
  // Seeds a paired device and answers its id.
  std::string add_device(const std::string& token, const std::string& family_id = "family-1");
  void remove_device(const std::string& token);
  std::optional<FakeDevice> device_by_token(const std::string& token) const;
  std::vector<FakeDevice> devices() const;
  // The last pushed daily state of (child, date), as the RPC body arrived; null when none.
  Json daily_state(const std::string& child_id, const std::string& date) const;
  // What "device_upsert_daily_state" answers as the other devices' share of a child's day.
  void set_shared_budget(const std::string& child_id, Json others, double adjust);
  std::vector<FakeNotification> notifications() const;

  // --- What the parent's app writes, and what devices uploaded -------------------------------
  // Tables of JSON rows by name: "profiles" (the families' profiles), "time_requests",
  // "usage_logs", "activity_events", "site_visits", "installed_apps", "running_apps" (one row per
  // device), "active_apps" (one row per device), "os_accounts" (one row per device), "messages"
  // (both directions; the parent's written through "/__fake/message").
  Json table(const std::string& name) const;
  void add_profile(const std::string& family_id, const std::string& id, const std::string& name,
                   const std::string& role = "child", std::optional<std::string> avatar_url = std::nullopt);
  void remove_profile(const std::string& id);
  // Top-level keys merged into every configuration reply ("parent_pin_hash", "secret_question", ...).
  void set_config(Json top_level);
  // A child's "settings" object of the configuration reply (screen lock included); null: none.
  void set_child_settings(const std::string& child_id, Json settings);
  void set_weekly_schedule(const std::string& child_id, Json rows);
  void set_restrictions(const std::string& child_id, Json rows);
  // Adds a time request as the backend holds it (missing keys filled: id, status "pending",
  // created_at now); answers its id. An "approved" request is handed to the device until it is
  // marked applied.
  std::string add_time_request(Json row);
  void answer_time_request(const std::string& id, const std::string& status);
  // How often each approved request was marked applied, by id.
  std::map<std::string, int> applied_marks() const;

  void set_ws_mode(WsMode mode);
  size_t ws_connections() const;                // websocket handshakes accepted so far
  size_t ws_joined() const;                     // sessions joined right now
  std::vector<Json> ws_frames() const;          // text frames received, parsed
  std::vector<std::string> ws_targets() const;  // the handshake targets (path and query)
  bool wait_ws_joined(size_t n, std::chrono::milliseconds timeout) const;
  bool wait_ws_connections(size_t n, std::chrono::milliseconds timeout) const;
  bool wait_ws_frames(size_t n, std::chrono::milliseconds timeout) const;
  void ring(const std::string& kind);  // a "doorbell" broadcast to every joined session
  // `count` rings of `kind`, one every `every`, sent from the server's own thread (a flood that
  // lasts while the test watches); `wait_ring_flood` waits until the last one went out.
  void ring_flood(const std::string& kind, size_t count, std::chrono::microseconds every);
  bool wait_ring_flood(std::chrono::milliseconds timeout) const;
  void send_ws(const Json& frame);  // any frame to every session
  void ws_close_all();              // a Close frame to every session
  void ws_drop_all();               // tears every websocket connection down

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace holvanta::testing
