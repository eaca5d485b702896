// The backend client: one value per sync pass or cloud command, never shared between them.
//
// A client holds the backend base URL (used exactly as given), the publishable anon key, an
// optional device token and its own transport. Every request carries "apikey", "Authorization"
// ("Bearer " + anon key), "Content-Type" and, with a token, "x-device-token"; REST inserts and
// updates add "Prefer: return=representation".
//
// Replies are read by one of the reading rules (`ReadRule`):
// - Plain: a 2xx body parsed as JSON is the result; a 2xx body that is not JSON is RequestError;
//   any other status is ApiError with the body text.
// - Success: Plain, then the value must be an object whose "success" is true; otherwise ApiError
//   with its "error" string or "Unknown error".
// - SingleRow: Plain with an array of rows; the first row is the result; [] is "No data returned".
// - StatusOnly: a 2xx status is success and the body is not read.
//
// A call that needs the device token fails with NotRegistered before anything is sent when the
// client has none. The client never retries; the one-time schema resends live with the calls that
// have them (`call_rpc_with_child_id` here, the daily-state push). Never logs tokens, keys or bodies.
//
// Every reply is capped at kMaxReplyBytes (a longer one fails as RequestError). The body of a reply
// with a status outside 200..299 has the client's credentials (anon key, device token, and what
// `add_secret` named) replaced by "[redacted]" before anyone reads it, and an error text made from
// a reply holds an excerpt of it only (`reply_excerpt`); `redact`, `error_text` and `success` do
// the same for error texts that callers build from a 2xx reply.
//
// A client may carry a deadline (all its requests end by then) and a cancel flag (shutdown).
// Not thread-safe to mutate; const calls may run from one thread at a time per client.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/supabase_error.hpp"
#include "sync/transport.hpp"
#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct DeviceConfig;

enum class ReadRule { Plain, Success, SingleRow, StatusOnly };

// The largest reply the client reads. The largest real one, a page of 200 messages of 1000
// characters each, is under 1 MB; a reply held as a JSON value costs many times its size.
inline constexpr size_t kMaxReplyBytes = 2u << 20;
class SupabaseClient {
 public:
  SupabaseClient(std::string url, std::string anon_key, std::shared_ptr<Transport> http);

  const std::string& url() const { return url_; }
  const std::string& anon_key() const { return anon_key_; }
  const std::optional<std::string>& device_token() const { return device_token_; }
  void set_device_token(std::optional<std::string> token) { device_token_ = std::move(token); }

  // Every request of this client must end by `deadline` (steady clock); a request that would
  // start after it fails at once with "Timeout was reached".
  void set_deadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
  void set_cancel(std::shared_ptr<const std::atomic<bool>> cancel) { cancel_ = std::move(cancel); }

  // A credential this client sends in a body (a pairing code, a new token), kept out of error texts.
  void add_secret(std::string secret) { secrets_.push_back(std::move(secret)); }
  // `text` with every credential of this client replaced by "[redacted]".
  std::string redact(std::string_view text) const;
  // The excerpt of a reply's "error" text (else `fallback`) without credentials.
  std::string error_text(const Json& reply, std::string_view fallback) const;
  // The reading rule Success on a parsed reply, its error text redacted.
  SbResult<Json> success(Json reply, std::string_view fallback = "Unknown error") const;
  // Reads a reply by a rule, as every call of this client does.
  SbResult<Json> read(const HttpResponse& reply, ReadRule rule) const;

  std::vector<std::pair<std::string, std::string>> headers(bool prefer_representation = false) const;

  // RPC without the token parameter (pairing, event recording, the time-request cleanup).
  SbResult<Json> rpc(std::string_view name, const Json& body, ReadRule rule) const;
  // RPC whose body carries "p_device_token" from this client; NotRegistered without a token.
  SbResult<Json> device_rpc(std::string_view name, Json params, ReadRule rule) const;
  // The same, answering the raw reply (for the calls with a one-time resend).
  SbResult<HttpResponse> device_rpc_raw(std::string_view name, Json params) const;
  SbResult<HttpResponse> rpc_raw(std::string_view name, const Json& body) const;

  // REST table access: GET reads rows, POST inserts, PATCH updates the rows `query` selects.
  SbResult<Json> rest(std::string_view method, std::string_view table, std::string_view query, const Json* body,
                      ReadRule rule) const;

 private:
  SbResult<HttpResponse> send(std::string method, std::string url, std::string body, bool prefer) const;

  std::string url_;
  std::string anon_key_;
  std::optional<std::string> device_token_;
  std::shared_ptr<Transport> http_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::shared_ptr<const std::atomic<bool>> cancel_;
  std::vector<std::string> secrets_;
};

// The receiver of every sync step: a client with the device token, and the backend's device id.
struct SyncService {
  SupabaseClient client;
  std::string device_id;
};

// Each client takes its transport from the caller (`new_transport`, sync/transport.hpp).
SupabaseClient new_supabase_client(std::string url, std::string anon_key, std::shared_ptr<Transport> http);
SupabaseClient with_device_token(SupabaseClient client, std::optional<std::string> token);
// The client of the stored backend credentials, with the device token when one is stored.
SupabaseClient client_from_config(const DeviceConfig& config, std::shared_ptr<Transport> http);
SyncService new_sync_service(SupabaseClient client, std::string device_id);

// The one writer of request bodies: compact, the keys of every object at every depth in ascending
// byte order, whatever order the caller built them in; bytes that are not valid UTF-8 (names from
// the operating system) are replaced, never a reason to fail.
std::string wire_text(const Json& body);

// A value inside a PostgREST filter ("id=eq.{}"), percent-encoded so that no id can add a filter
// or end the query.
std::string postgrest_value(std::string_view value);
// The "(a,b)" list of an "in." filter: items that PostgREST would read as syntax are quoted, and
// every item is percent-encoded.
std::string postgrest_list(const std::vector<std::string>& values);

// Replies shaped {"success": bool, "error": text, ...}, read one way everywhere: succeeded only
// when "success" is the boolean true; the error is "error" when it is a string (whole: for
// decisions; an error text takes `SupabaseClient::error_text`).
bool reply_succeeded(const Json& reply);
std::optional<std::string> reply_error(const Json& reply);
// The reading rule Success on a parsed reply: the reply whole, or ApiError with its error text,
// else `fallback`.
SbResult<Json> success_reply(Json reply, std::string_view fallback = "Unknown error");

// The RequestError of a 2xx body that `parse_json` refused.
SupabaseError decode_error(const Error& parse);
// The ApiError of a reply whose status is outside 200..299: an excerpt of its body, and the "code"
// of a PostgREST error object.
SupabaseError api_error(const HttpResponse& reply);
// Reads one reply by a rule (pure; the client reads through `SupabaseClient::read`).
SbResult<Json> read_reply(const HttpResponse& reply, ReadRule rule);
inline bool is_2xx(long status) { return status >= 200 && status <= 299; }

// The RPC with the child id: adds "p_child_id" when given (and "p_device_token" from the client),
// reads by the Plain rule, and resends once without "p_child_id" when a non-2xx reply names
// "PGRST202" or "p_child_id" (a backend that predates the parameter).
SbResult<Json> call_rpc_with_child_id(const SupabaseClient& client, std::string_view name, Json body,
                                      const std::optional<std::string>& child_id);

}  // namespace holvanta
