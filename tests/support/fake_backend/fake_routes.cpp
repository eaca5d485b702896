// The fake's state and its answers to REST, RPC, control and websocket frames.
#include <algorithm>
#include <random>

#include <fmt/core.h>

#include "fake_backend/fake_backend_impl.hpp"

namespace holvanta::testing {

namespace {

HttpAnswer not_found_rpc(const std::string& name) {
  return json_answer(404, {{"code", "PGRST202"},
                           {"details", "Searched for the function public." + name},
                           {"hint", nullptr},
                           {"message", "Could not find the function public." + name + " in the schema cache"}});
}

const FakeDevice* find_device(const std::vector<FakeDevice>& devices, const Json& body) {
  if (!body.is_object() || !body.contains("p_device_token") || !body["p_device_token"].is_string()) return nullptr;
  auto token = body["p_device_token"].get<std::string>();
  for (const auto& d : devices)
    if (d.token == token) return &d;
  return nullptr;
}

}  // namespace

HttpAnswer json_answer(int status, const Json& body) { return HttpAnswer{status, body.dump(), {}}; }

std::string new_fake_id() {
  static std::mt19937_64 rng{std::random_device{}()};
  static std::mutex mu;
  std::lock_guard lock(mu);
  return fmt::format("{:016x}-fake", rng());
}

namespace {

bool keys_sorted(const Json& v) {
  if (v.is_array()) return std::all_of(v.begin(), v.end(), [](const Json& e) { return keys_sorted(e); });
  if (!v.is_object()) return true;
  const std::string* last = nullptr;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (last && !(*last < it.key())) return false;
    if (!keys_sorted(it.value())) return false;
    last = &it.key();
  }
  return true;
}

}  // namespace

bool canonical_body(const RecordedRequest& request) {
  if (request.json.is_null() && request.body != "null") return false;
  return keys_sorted(request.json) && request.json.dump() == request.body;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < k.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(k[i])) != std::tolower(static_cast<unsigned char>(name[i])))
        same = false;
    if (same) return v;
  }
  return std::nullopt;
}

HttpAnswer FakeBackend::Impl::handle(RecordedRequest request) {
  if (request.path.rfind("/__fake/", 0) == 0) return control(request);
  std::unique_lock lock(mu);
  requests.push_back(request);
  cv.notify_all();

  bool lose_answer = false;
  auto it = scripts.find(request.path);
  if (it != scripts.end()) {
    auto& queue = it->second;
    while (!queue.empty() && queue.front().times == 0) queue.pop_front();
    if (!queue.empty()) {
      RouteScript s = queue.front();
      if (queue.front().times > 0) --queue.front().times;
      if (!s.pass) return HttpAnswer{s.status, s.body, s.headers, s.delay, s.hang, s.drop, s.no_length, s.cut_after};
      lose_answer = s.drop;
    }
  }
  HttpAnswer answer = answer_unscripted(request);
  answer.drop = answer.drop || lose_answer;
  return answer;
}

HttpAnswer FakeBackend::Impl::answer_unscripted(const RecordedRequest& request) {
  auto key = request.header("apikey");
  if (!key || *key != options.anon_key) return json_answer(401, {{"message", "Invalid API key"}});
  // A stricter peer than PostgREST: a body must be compact with its keys in order at every depth.
  if (!request.body.empty() && !canonical_body(request))
    return json_answer(400, {{"code", "PGRST102"}, {"message", "body not compact with keys in ascending order"}});
  static const std::string rpc_prefix = "/rest/v1/rpc/";
  if (request.path.rfind(rpc_prefix, 0) == 0 && request.method == "POST")
    return rpc(request.path.substr(rpc_prefix.size()), request);
  return rest(request);
}

// Called with mu held.
HttpAnswer FakeBackend::Impl::rpc(const std::string& name, const RecordedRequest& request) {
  const Json& body = request.json;
  if (!body.is_object()) return json_answer(400, {{"code", "PGRST102"}, {"message", "Invalid body"}});
  if (name == "register_device_with_code") {
    auto code = body.value("pairing_code", std::string());
    auto grant = pairing_codes.find(code);
    if (grant == pairing_codes.end())
      return json_answer(
          400,
          {{"code", "P0001"}, {"details", nullptr}, {"hint", nullptr}, {"message", "Invalid or expired pairing code"}});
    FakeDevice device;
    device.id = new_fake_id();
    device.token = body.value("p_device_token", std::string());
    device.family_id = grant->second.family_id;
    if (body.contains("p_device_name") && body["p_device_name"].is_string()) device.name = body["p_device_name"];
    device.os_type = body.value("p_os_type", std::string());
    device.profile_id = grant->second.profile_id;
    devices.push_back(device);
    Json reply = {{"success", true}, {"device_id", device.id}, {"family_id", device.family_id}};
    if (grant->second.profile_id) reply["profile_id"] = *grant->second.profile_id;
    if (grant->second.child_name) reply["child_name"] = *grant->second.child_name;
    pairing_codes.erase(grant);
    return json_answer(200, reply);
  }

  if (auto answer = tokenless_rpc(name, request)) return *answer;
  auto* device = find_device(devices, body);
  auto header_token = request.header("x-device-token");
  if (device && (!header_token || *header_token != device->token)) device = nullptr;
  if (!device) return json_answer(200, {{"success", false}, {"error", "Device not found"}});
  auto& dev = const_cast<FakeDevice&>(*device);

  if (name == "device_unregister") {
    // `dev` is an element of `devices`: the erase moves other devices into it as it goes.
    const std::string token = dev.token;
    std::erase_if(devices, [&](const FakeDevice& d) { return d.token == token; });
    return json_answer(200, {{"success", true}});
  }
  if (name == "device_heartbeat") {
    ++dev.heartbeats;
    dev.online = true;
    return json_answer(200, {{"success", true}});
  }
  if (name == "device_mark_offline") {
    dev.online = false;
    return json_answer(200, {{"success", true}});
  }
  if (name == "device_upsert_daily_state") {
    std::string child =
        body.contains("p_child_id") && body["p_child_id"].is_string() ? body["p_child_id"].get<std::string>() : "";
    daily_states[{child, body.value("p_date", std::string())}] = body;
    Json reply = {{"success", true}, {"others", Json::array()}, {"adjust", 0}};
    if (auto b = budgets.find(child); b != budgets.end()) {
      reply["others"] = b->second.first;
      reply["adjust"] = b->second.second;
    }
    return json_answer(200, reply);
  }
  if (name == "device_enqueue_notification") {
    notifications.push_back(FakeNotification{body.value("p_type", std::string()),
                                             body.value("p_params", Json::object()),
                                             body.value("p_click_url", std::string())});
    return HttpAnswer{204, "", {}};
  }
  if (auto answer = sync_rpc(name, body, dev)) return *answer;
  if (auto answer = message_rpc(name, body, dev)) return *answer;
  return not_found_rpc(name);
}

HttpAnswer FakeBackend::Impl::control(const RecordedRequest& request) {
  const Json& body = request.json;
  const std::string& p = request.path;
  if (p == "/__fake/requests") {
    std::lock_guard lock(mu);
    Json out = Json::array();
    for (const auto& r : requests) {
      Json headers = Json::array();
      for (const auto& [k, v] : r.headers) headers.push_back({k, v});
      out.push_back({{"method", r.method}, {"target", r.target}, {"headers", headers}, {"body", r.body}});
    }
    return json_answer(200, out);
  }
  if (p == "/__fake/pairing_codes" && body.is_object()) {
    PairingGrant g;
    g.family_id = body.value("family_id", g.family_id);
    if (body.contains("profile_id")) g.profile_id = body["profile_id"];
    if (body.contains("child_name")) g.child_name = body["child_name"];
    std::lock_guard lock(mu);
    pairing_codes[body.value("code", std::string())] = g;
    return json_answer(200, {{"ok", true}});
  }
  if (p == "/__fake/script" && body.is_object()) {
    RouteScript s;
    s.status = body.value("status", 200);
    s.body = body.value("body", std::string());
    s.delay = std::chrono::milliseconds(body.value("delay_ms", 0));
    s.hang = body.value("hang", false);
    s.drop = body.value("drop", false);
    s.times = body.value("times", -1);
    std::lock_guard lock(mu);
    auto& queue = scripts[body.value("path", std::string())];
    if (body.value("replace", false)) queue.clear();
    queue.push_back(s);
    return json_answer(200, {{"ok", true}});
  }
  if (p == "/__fake/ring" && body.is_object()) {
    std::string kind = body.value("kind", std::string());
    post([this, kind] {
      Json frame = {{"event", "broadcast"},
                    {"topic", "realtime:device"},
                    {"payload", {{"event", "doorbell"}, {"payload", {{"kind", kind}}}}}};
      for (auto& s : sessions)
        if (s->joined) s->send(frame.dump());
    });
    return json_answer(200, {{"ok", true}});
  }
  if (p == "/__fake/state") {
    std::lock_guard lock(mu);
    Json devs = Json::array();
    for (const auto& d : devices)
      devs.push_back({{"id", d.id}, {"family_id", d.family_id}, {"online", d.online}, {"heartbeats", d.heartbeats}});
    Json notes = Json::array();
    for (const auto& n : notifications)
      notes.push_back({{"type", n.type}, {"params", n.params}, {"click_url", n.click_url}});
    Json days = Json::array();
    for (const auto& [k, v] : daily_states) days.push_back(v);
    return json_answer(200, {{"devices", devs}, {"notifications", notes}, {"daily_states", days}});
  }
  // The parent's side for end-to-end runs: family profiles, a child's settings (the screen lock
  // travels in them), answers to time requests, messages to a child and any table's rows.
  if (p == "/__fake/profile" && body.is_object()) {
    Json row = {{"id", body.value("id", new_fake_id())},
                {"family_id", body.value("family_id", std::string("family-1"))},
                {"name", body.value("name", std::string())},
                {"email", nullptr},
                {"role", body.value("role", std::string("child"))},
                {"avatar_url", nullptr},
                {"created_at", fake_now()}};
    std::lock_guard lock(mu);
    Json& profiles = rows("profiles");
    Json kept = Json::array();
    for (auto& r : profiles)
      if (r.value("id", std::string()) != row["id"].get<std::string>()) kept.push_back(r);
    kept.push_back(row);
    profiles = std::move(kept);
    return json_answer(200, row);
  }
  if (p == "/__fake/child_settings" && body.is_object()) {
    std::lock_guard lock(mu);
    child_settings[body.value("child_id", std::string())] = body.value("settings", Json::object());
    return json_answer(200, {{"ok", true}});
  }
  if (p == "/__fake/answer_time_request" && body.is_object()) {
    std::lock_guard lock(mu);
    for (auto& r : rows("time_requests"))
      if (r.value("id", std::string()) == body.value("id", std::string())) {
        r["status"] = body.value("status", std::string());
        r["responded_at"] = fake_now();
        return json_answer(200, r);
      }
    return json_answer(404, {{"message", "no such time request"}});
  }
  if (p == "/__fake/message" && body.is_object()) {
    std::lock_guard lock(mu);
    return json_answer(200, add_parent_message(body));
  }
  if (p == "/__fake/table" && body.is_object()) {
    std::lock_guard lock(mu);
    return json_answer(200, rows(body.value("name", std::string())));
  }
  return json_answer(404, {{"message", "unknown control route"}});
}

std::vector<std::string> FakeBackend::Impl::on_ws_text(WsSession& session, const std::string& text) {
  Json frame = Json::parse(text, nullptr, false);
  std::vector<std::string> out;
  std::lock_guard lock(mu);
  ws_frames.push_back(frame);
  cv.notify_all();
  if (!frame.is_object()) return out;
  std::string event = frame.value("event", std::string());
  Json ref = frame.contains("ref") ? frame["ref"] : Json(nullptr);
  std::string topic = frame.value("topic", std::string());
  if (event == "phx_join") {
    if (ws_mode == WsMode::SilentJoin) return out;
    if (ws_mode == WsMode::RefuseJoin) {
      out.push_back(Json{{"event", "phx_reply"},
                         {"ref", ref},
                         {"topic", topic},
                         {"payload", {{"status", "error"}, {"response", {{"reason", "unauthorized"}}}}}}
                        .dump());
      return out;
    }
    if (!session.joined) ++joined_now;
    session.joined = true;
    out.push_back(Json{{"event", "phx_reply"},
                       {"ref", ref},
                       {"topic", topic},
                       {"payload", {{"status", "ok"}, {"response", Json::object()}}}}
                      .dump());
    cv.notify_all();
  } else if (event == "heartbeat") {
    if (ws_mode == WsMode::NoHeartbeatReply) return out;
    out.push_back(Json{{"event", "phx_reply"},
                       {"ref", ref},
                       {"topic", "phoenix"},
                       {"payload", {{"status", "ok"}, {"response", Json::object()}}}}
                      .dump());
  }
  return out;
}

}  // namespace holvanta::testing
