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
// when "success" is the boolean true; the error is "error" when it is a string.
bool reply_succeeded(const Json& reply);
std::optional<std::string> reply_error(const Json& reply);
// The reading rule Success on a parsed reply: the reply whole, or ApiError with its error text,
// else `fallback`.
SbResult<Json> success_reply(Json reply, std::string_view fallback = "Unknown error");

// The RequestError of a 2xx body that `parse_json` refused.
SupabaseError decode_error(const Error& parse);
// Reads one reply by a rule (pure; the client uses it for every call).
SbResult<Json> read_reply(const HttpResponse& reply, ReadRule rule);
inline bool is_2xx(long status) { return status >= 200 && status <= 299; }

// The RPC with the child id: adds "p_child_id" when given (and "p_device_token" from the client),
// reads by the Plain rule, and resends once without "p_child_id" when a non-2xx reply names
// "PGRST202" or "p_child_id" (a backend that predates the parameter).
SbResult<Json> call_rpc_with_child_id(const SupabaseClient& client, std::string_view name, Json body,
                                      const std::optional<std::string>& child_id);

}  // namespace holvanta
