#include "sync/realtime_protocol.hpp"

#include <initializer_list>

#include "core/sync_signal.hpp"
#include "util/ids.hpp"
#include "util/json.hpp"
#include "util/url.hpp"

namespace holvanta {

std::string realtime_socket_url(std::string_view url, std::string_view anon_key) {
  // The same reading of the URL as the backend URL check's, so "HTTPS://" is https here too.
  std::string u(url);
  if (auto parts = parse_url(url); parts && (parts->scheme == "https" || parts->scheme == "http")) {
    u = (parts->scheme == "https" ? "wss://" : "ws://") + std::string(url.substr(url.find("://") + 3));
  }
  while (!u.empty() && u.back() == '/') u.pop_back();
  return u + "/realtime/v1/websocket?apikey=" + std::string(anon_key) + "&vsn=1.0.0";
}

std::string device_topic(std::string_view token) { return "device:" + sha256_hex(token); }

std::string join_frame(std::string_view topic) {
  Json frame = {
      {"event", "phx_join"},
      {"join_ref", "1"},
      {"payload",
       {{"config",
         {{"broadcast", {{"ack", false}, {"self", false}}}, {"presence", {{"key", ""}}}, {"private", false}}}}},
      {"ref", "1"},
      {"topic", "realtime:" + std::string(topic)}};
  return frame.dump();  // std::map keys: ascending byte order at every level
}

std::string heartbeat_frame(uint64_t counter) {
  return Json{
      {"event", "heartbeat"}, {"payload", Json::object()}, {"ref", std::to_string(counter)}, {"topic", "phoenix"}}
      .dump();
}

std::string realtime_status_json(bool connected) { return Json{{"connected", connected}}.dump(); }

namespace {

// The value at a path of object keys; none when a step is missing or not an object (an array, a
// number, ...): a frame of an unexpected shape reads as "missing", it never throws.
const Json* at(const Json& value, std::initializer_list<const char*> path) {
  const Json* cur = &value;
  for (const char* key : path) {
    if (!cur->is_object()) return nullptr;
    auto it = cur->find(key);
    if (it == cur->end()) return nullptr;
    cur = &*it;
  }
  return cur;
}

bool is_string(const Json* v, std::string_view want) {
  return v && v->is_string() && v->get_ref<const std::string&>() == want;
}

}  // namespace

ClassifiedFrame classify_realtime_message(std::string_view text) {
  using K = ClassifiedFrame::Kind;
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return {};
  const Json& frame = *parsed;
  const Json* ev = at(frame, {"event"});
  if (!ev || !ev->is_string() || ev->get_ref<const std::string&>().size() != 9) return {};
  const std::string& event = ev->get_ref<const std::string&>();
  if (event == "phx_reply") {
    if (!is_string(at(frame, {"ref"}), "1")) return {K::OtherReply, {}};
    if (is_string(at(frame, {"payload", "status"}), "ok")) return {K::Joined, {}};
    const Json* response = at(frame, {"payload", "response"});
    return {K::JoinRefused, response ? response->dump(-1, ' ', false, Json::error_handler_t::replace) : std::string()};
  }
  if (event == "broadcast") {
    if (!is_string(at(frame, {"payload", "event"}), "doorbell")) return {};
    const Json* kind = at(frame, {"payload", "payload", "kind"});
    return {K::Ring, kind && kind->is_string() ? kind->get<std::string>() : std::string()};
  }
  if (event == "phx_close" || event == "phx_error") return {K::ChannelClosed, {}};
  return {};
}

uint32_t ring_bits(std::string_view kind) {
  if (kind == "settings") return JOB_CONFIG;
  if (kind == "requests") return JOB_REQUESTS;
  if (kind == "commands") return JOB_COMMANDS;
  if (kind == "restrictions") return JOB_RESTRICTIONS;
  if (kind == "messages") return JOB_MESSAGES;
  if (kind == "budget") return JOB_BUDGET;
  return JOB_PARENT_CHANGES;
}

std::chrono::milliseconds jitter(WallTime now) {
  auto since = now.time_since_epoch();
  if (since.count() < 0) return std::chrono::milliseconds(0);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() % 1'000'000'000;
  return std::chrono::milliseconds(nanos % 1000);
}

std::chrono::milliseconds Backoff::after_session(bool ended_with_error, std::chrono::nanoseconds lasted) {
  if (!ended_with_error || lasted > long_) current_ = base_;
  auto wait = current_;
  current_ = std::min(current_ * 2, max_);
  return wait;
}

}  // namespace holvanta
