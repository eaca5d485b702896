#include "sync/supabase_client.hpp"

#include <algorithm>
#include <vector>

#include "store/device_config.hpp"
#include "sync/lenient_read.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

SupabaseClient::SupabaseClient(std::string url, std::string anon_key, std::shared_ptr<Transport> http)
    : url_(std::move(url)), anon_key_(std::move(anon_key)), http_(std::move(http)) {}

std::vector<std::pair<std::string, std::string>> SupabaseClient::headers(bool prefer_representation) const {
  std::vector<std::pair<std::string, std::string>> h{
      {"apikey", anon_key_},
      {"Authorization", "Bearer " + anon_key_},
      {"Content-Type", "application/json"},
  };
  if (device_token_) h.emplace_back("x-device-token", *device_token_);
  if (prefer_representation) h.emplace_back("Prefer", "return=representation");
  return h;
}

SbResult<HttpResponse> SupabaseClient::send(std::string method, std::string url, std::string body, bool prefer) const {
  HttpRequest req;
  req.method = std::move(method);
  req.url = std::move(url);
  req.headers = headers(prefer);
  req.body = std::move(body);
  req.cancel = cancel_;
  req.max_body_bytes = kMaxReplyBytes;
  // A stopped owner sends nothing more; the transport only notices a cancel once a transfer runs.
  if (cancel_ && cancel_->load()) return std::unexpected(SupabaseError::request("request cancelled"));
  if (deadline_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      auto e = SupabaseError::request("Timeout was reached");
      e.timed_out = true;
      return std::unexpected(e);
    }
    req.timeout = left;
  }
  auto reply = http_->send(req);
  if (!reply) {
    auto e = SupabaseError::request(reply.error().message);
    e.timed_out = reply.error().code == kTransportTimedOut;
    return std::unexpected(e);
  }
  // A refusal may quote the request back (PostgREST names the value it could not read).
  if (!is_2xx(reply->status)) reply->body = redact(reply->body);
  return std::move(*reply);
}

std::string SupabaseClient::redact(std::string_view text) const {
  std::string out(text);
  auto hide = [&out](std::string_view secret) {
    // Shorter values would hide ordinary words; no real credential is that short.
    if (secret.size() < 6) return;
    for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 10))
      out.replace(at, secret.size(), "[redacted]");
  };
  hide(anon_key_);
  if (device_token_) hide(*device_token_);
  for (const auto& s : secrets_) hide(s);
  return out;
}

std::string SupabaseClient::error_text(const Json& reply, std::string_view fallback) const {
  const Json* error = lenient::member(reply, "error");
  if (!error || !error->is_string()) return std::string(fallback);
  return reply_excerpt(redact(error->get_ref<const std::string&>()));
}

SbResult<Json> SupabaseClient::success(Json reply, std::string_view fallback) const {
  if (reply_succeeded(reply)) return reply;
  return std::unexpected(SupabaseError::api(error_text(reply, fallback)));
}

SbResult<Json> SupabaseClient::read(const HttpResponse& reply, ReadRule rule) const {
  if (rule != ReadRule::Success || !is_2xx(reply.status)) return read_reply(reply, rule);
  HV_ASSIGN(auto value, read_reply(reply, ReadRule::Plain));
  return success(std::move(value));
}

namespace {

// The value with the keys of every object in ascending byte order. Bodies are the agent's own,
// a few levels deep.
Json sorted_keys(const Json& v) {
  if (v.is_array()) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(sorted_keys(e));
    return out;
  }
  if (!v.is_object()) return v;
  std::vector<std::pair<const std::string*, const Json*>> members;
  members.reserve(v.size());
  for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(&it.key(), &it.value());
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
  Json out = Json::object();
  for (const auto& [k, e] : members) out[*k] = sorted_keys(*e);
  return out;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace

std::string wire_text(const Json& body) {
  return sorted_keys(body).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string postgrest_value(std::string_view value) { return percent_encoded(value); }

std::string postgrest_list(const std::vector<std::string>& values) {
  std::string out = "(";
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& v = values[i];
    // Inside a list a comma, a parenthesis, a quote or a dot would be read as syntax: quoted.
    const bool plain = !v.empty() && v.find_first_of(",.:()\" \\") == std::string::npos;
    std::string item;
    if (plain) {
      item = v;
    } else {
      item = "\"";
      for (char c : v) {
        if (c == '"' || c == '\\') item += '\\';
        item += c;
      }
      item += '"';
    }
    if (i) out += ',';
    out += percent_encoded(item);
  }
  return out + ")";
}

SbResult<HttpResponse> SupabaseClient::rpc_raw(std::string_view name, const Json& body) const {
  return send("POST", url_ + "/rest/v1/rpc/" + std::string(name), wire_text(body), false);
}

SbResult<Json> SupabaseClient::rpc(std::string_view name, const Json& body, ReadRule rule) const {
  HV_ASSIGN(auto reply, rpc_raw(name, body));
  return read(reply, rule);
}

SbResult<HttpResponse> SupabaseClient::device_rpc_raw(std::string_view name, Json params) const {
  if (!device_token_) return std::unexpected(SupabaseError::not_registered());
  if (!params.is_object()) params = Json::object();
  params["p_device_token"] = *device_token_;
  return rpc_raw(name, params);
}

SbResult<Json> SupabaseClient::device_rpc(std::string_view name, Json params, ReadRule rule) const {
  HV_ASSIGN(auto reply, device_rpc_raw(name, std::move(params)));
  return read(reply, rule);
}

SbResult<Json> SupabaseClient::rest(std::string_view method, std::string_view table, std::string_view query,
                                    const Json* body, ReadRule rule) const {
  std::string url = url_ + "/rest/v1/" + std::string(table);
  if (!query.empty()) url += "?" + std::string(query);
  bool prefer = method == "POST" || method == "PATCH";
  HV_ASSIGN(auto reply, send(std::string(method), std::move(url), body ? wire_text(*body) : std::string(), prefer));
  return read(reply, rule);
}

bool reply_succeeded(const Json& reply) { return lenient::boolean(reply, "success") == true; }

std::optional<std::string> reply_error(const Json& reply) { return lenient::text(reply, "error"); }

SbResult<Json> success_reply(Json reply, std::string_view fallback) {
  if (reply_succeeded(reply)) return reply;
  return std::unexpected(SupabaseError::api(reply_error(reply).value_or(std::string(fallback))));
}

SupabaseError decode_error(const Error& parse) {
  if (parse.message == kJsonTooDeepText)
    return SupabaseError::request(std::string("error decoding response body: ") + kJsonTooDeepText);
  return SupabaseError::request("error decoding response body");
}

SupabaseError api_error(const HttpResponse& reply) {
  SupabaseError e = SupabaseError::api(reply.body);
  // PostgREST's error objects are a few hundred bytes; a larger body is not read as one.
  if (reply.body.size() <= 64u << 10) {
    if (auto parsed = parse_json(reply.body)) {
      if (auto code = lenient::text(*parsed, "code")) e.code = reply_excerpt(*code);
    }
  }
  return e;
}

SbResult<Json> read_reply(const HttpResponse& reply, ReadRule rule) {
  if (!is_2xx(reply.status)) return std::unexpected(api_error(reply));
  if (rule == ReadRule::StatusOnly) return Json(nullptr);
  auto parsed = parse_json(reply.body);
  if (!parsed) return std::unexpected(decode_error(parsed.error()));
  Json value = std::move(*parsed);
  switch (rule) {
    case ReadRule::Plain:
    case ReadRule::StatusOnly: return value;
    case ReadRule::Success: return success_reply(std::move(value));
    case ReadRule::SingleRow:
      if (!value.is_array())
        return std::unexpected(SupabaseError::request("error decoding response body: expected an array"));
      if (value.empty()) return std::unexpected(SupabaseError::api("No data returned"));
      return value.front();
  }
  return value;
}

SupabaseClient new_supabase_client(std::string url, std::string anon_key, std::shared_ptr<Transport> http) {
  return SupabaseClient(std::move(url), std::move(anon_key), std::move(http));
}

SupabaseClient with_device_token(SupabaseClient client, std::optional<std::string> token) {
  client.set_device_token(std::move(token));
  return client;
}

SupabaseClient client_from_config(const DeviceConfig& config, std::shared_ptr<Transport> http) {
  return with_device_token(new_supabase_client(config.supabase_url, config.supabase_anon_key, std::move(http)),
                           config.device_token);
}

SyncService new_sync_service(SupabaseClient client, std::string device_id) {
  return SyncService{std::move(client), std::move(device_id)};
}

SbResult<Json> call_rpc_with_child_id(const SupabaseClient& client, std::string_view name, Json body,
                                      const std::optional<std::string>& child_id) {
  if (!body.is_object()) body = Json::object();
  if (child_id) body["p_child_id"] = *child_id;
  HV_ASSIGN(auto first, client.device_rpc_raw(name, body));
  if (is_2xx(first.status)) return read_reply(first, ReadRule::Plain);
  const std::string& text = first.body;
  if (child_id && (text.find("PGRST202") != std::string::npos || text.find("p_child_id") != std::string::npos)) {
    log::warn(log_target::kSupabaseClient, "[Supabase] {} has no p_child_id yet (migration 077), retrying legacy call",
              name);
    body.erase("p_child_id");
    HV_ASSIGN(auto second, client.device_rpc_raw(name, body));
    return read_reply(second, ReadRule::Plain);
  }
  return std::unexpected(api_error(first));
}

}  // namespace holvanta
