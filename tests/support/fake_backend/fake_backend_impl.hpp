// Inside of the fake backend: shared state and the route handler. Private to the fake.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "fake_backend/fake_backend.hpp"

namespace holvanta::testing {

struct HttpAnswer {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
  bool hang = false;
  bool drop = false;
  bool no_length = false;
  std::optional<size_t> cut_after;
};

// One websocket session as the rest of the fake sees it; every call runs on the server thread.
struct WsSession {
  virtual ~WsSession() = default;
  virtual void send(std::string text) = 0;
  virtual void close() = 0;
  virtual void drop() = 0;
  bool joined = false;
};

struct FakeBackend::Impl {
  FakeBackendOptions options;
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor acceptor{ioc};
  std::unique_ptr<boost::asio::ssl::context> ssl;
  std::thread thread;
  uint16_t port = 0;

  mutable std::mutex mu;
  mutable std::condition_variable cv;
  // Everything below is guarded by mu.
  std::map<std::string, std::deque<RouteScript>> scripts;
  std::vector<RecordedRequest> requests;
  std::map<std::string, PairingGrant> pairing_codes;
  std::vector<FakeDevice> devices;
  std::map<std::pair<std::string, std::string>, Json> daily_states;
  std::map<std::string, std::pair<Json, double>> budgets;
  std::vector<FakeNotification> notifications;
  std::map<std::string, Json> tables;  // name -> JSON array of rows
  Json config_extra = Json::object();
  std::map<std::string, Json> child_settings;
  std::map<std::string, Json> schedules;
  std::map<std::string, Json> restrictions;
  std::map<std::string, int> applied_marks;
  WsMode ws_mode = WsMode::Normal;
  size_t ws_connections = 0;
  std::vector<Json> ws_frames;
  std::vector<std::string> ws_targets;
  size_t joined_now = 0;
  size_t flood_left = 0;  // rings of the running flood still to send
  // Only touched on the server thread.
  std::vector<std::shared_ptr<WsSession>> sessions;

  void start();
  void stop();

  // Records the request (unless it is a control route) and decides the answer.
  HttpAnswer handle(RecordedRequest request);
  // What the fake answers a request without a script; called with mu held.
  HttpAnswer answer_unscripted(const RecordedRequest& request);
  HttpAnswer control(const RecordedRequest& request);
  HttpAnswer rpc(const std::string& name, const RecordedRequest& request);
  // The sync routes (fake_sync_routes.cpp); called with mu held.
  std::optional<HttpAnswer> sync_rpc(const std::string& name, const Json& body, FakeDevice& device);
  std::optional<HttpAnswer> tokenless_rpc(const std::string& name, const RecordedRequest& request);
  // The message routes (fake_message_routes.cpp); called with mu held.
  std::optional<HttpAnswer> message_rpc(const std::string& name, const Json& body, FakeDevice& device);
  // A message from the parent's app to a child ({child_id, body, parent_name}); answers its row.
  Json add_parent_message(const Json& request);
  HttpAnswer rest(const RecordedRequest& request);
  FakeDevice* device_by_header(const RecordedRequest& request);
  Json& rows(const std::string& table);
  // A websocket text frame arrived; answers the frames to send back.
  std::vector<std::string> on_ws_text(WsSession& session, const std::string& text);
  void post(std::function<void()> fn);
};

std::string new_fake_id();
HttpAnswer json_answer(int status, const Json& body);
// Now as RFC 3339 UTC text.
std::string fake_now();
// The text at `key`, or "" when it is missing, null or not text (a row's client_id may be null).
inline std::string text_of(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace holvanta::testing
