// The HTTP transport under the backend client.
//
// `Transport::send` performs one request and returns the status and body, or an `Error` of kind
// Network whose message is the transport's own text (connection refused, TLS failure, time-out,
// cancelled; a time-out carries the code kTransportTimedOut). A status outside 200..299 is not an error here: the
// client's reading rules decide.
//
// `CurlTransport` is the product's transport: TLS certificates and host names are checked, redirects
// are never followed (a redirect would carry the device token to another host), only http and https
// are spoken, and every request has a connect and a total time limit. It keeps one connection handle
// for reuse; `send` is thread-safe (requests on one transport run one at a time).
//
// `new_transport(factory)` builds the transport that a new backend client gets: the factory's
// (`ProcessState::transport_factory`, where tests put a fault-injecting wrapper, short limits or a
// test CA), or a fresh CurlTransport when the factory is empty. The product never reads any
// setting for it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/process_state.hpp"
#include "util/error.hpp"

namespace holvanta {

struct HttpRequest {
  std::string method = "POST";  // GET, POST or PATCH
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // in sending order
  std::string body;
  // A tighter total limit than the transport's own (the 3 s instant push, the 2 s exit flush).
  std::optional<std::chrono::milliseconds> timeout;
  // Set to true by the owner to abandon the request in flight (shutdown).
  std::shared_ptr<const std::atomic<bool>> cancel;
  // Streams a 2xx reply's body here instead of collecting it: once per piece received, with the
  // length the server announced (nullopt when it announced none). Answering false stops the
  // transfer (an error). Replies with other statuses are collected as usual.
  std::function<bool(std::string_view piece, std::optional<uint64_t> announced)> on_body;
  // This reply's size cap in place of the transport's (a streamed download's is larger).
  std::optional<uint64_t> max_body_bytes;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The `Error::code` of a request that ran out of time (a transport's own limit or the request's).
inline constexpr int kTransportTimedOut = 28;

class Transport {
 public:
  virtual ~Transport() = default;
  virtual Result<HttpResponse> send(const HttpRequest& request) = 0;
};

struct TransportOptions {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{30'000};
  size_t max_body_bytes = 16u << 20;  // a larger reply is cut off as an error
  // A transfer that moves no byte for this long fails; zero: only the total limit applies.
  std::chrono::milliseconds stall_timeout{0};
  std::string ca_file;  // tests only: trust this CA instead of the system's roots
};

class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(TransportOptions options = {});
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  Result<HttpResponse> send(const HttpRequest& request) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::shared_ptr<Transport> new_transport(const TransportFactory& factory);

}  // namespace holvanta
