#include <curl/curl.h>

#include <mutex>

#include "sync/transport.hpp"

namespace holvanta {
namespace {

std::once_flag g_curl_once;

struct WriteState {
  std::string* out;
  uint64_t limit;
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  uint64_t streamed = 0;
  bool overflow = false;
  bool stopped = false;
};

bool streaming(const WriteState& st) {
  if (!st.request->on_body) return false;
  long status = 0;
  curl_easy_getinfo(st.handle, CURLINFO_RESPONSE_CODE, &status);
  return status >= 200 && status <= 299;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* st = static_cast<WriteState*>(user);
  size_t n = size * count;
  if (streaming(*st)) {
    curl_off_t announced = -1;
    curl_easy_getinfo(st->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (st->streamed + n > st->limit || (announced > 0 && static_cast<uint64_t>(announced) > st->limit)) {
      st->overflow = true;
      return 0;
    }
    st->streamed += n;
    std::optional<uint64_t> total;
    if (announced >= 0) total = static_cast<uint64_t>(announced);
    if (!st->request->on_body(std::string_view(data, n), total)) {
      st->stopped = true;
      return 0;
    }
    return n;
  }
  if (st->out->size() + n > st->limit) {
    st->overflow = true;
    return 0;  // makes curl fail the transfer
  }
  st->out->append(data, n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
  std::string line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
    headers->emplace_back(line.substr(0, colon), value);
  } else if (line.rfind("HTTP/", 0) == 0) {
    headers->clear();  // a new status line (e.g. after 100 Continue) starts a new header block
  }
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel && cancel->load() ? 1 : 0;
}

bool valid_header_value(const std::string& v) {
  for (const char ch : v) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\t') return false;
    if (c == 0x7f) return false;
  }
  return true;
}

}  // namespace

struct CurlTransport::Impl {
  TransportOptions options;
  std::mutex mu;
  CURL* handle = nullptr;  // guarded by mu
  CURLM* multi = nullptr;  // guarded by mu; holds the connection cache
};

namespace {

// How often a transfer that waits for the peer looks at its cancel flag.
constexpr int kCancelCheckMs = 50;

// Runs one transfer through the multi handle, so that a wait for a silent peer is cut into short
// polls and a cancel is seen within one of them (curl's own loop looks about once a second).
CURLcode perform(CURLM* multi, CURL* h) {
  if (curl_multi_add_handle(multi, h) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
        result = msg->data.result;
        done = true;
      }
    }
    if (!done && curl_multi_poll(multi, nullptr, 0, kCancelCheckMs, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi, h);
  return result;
}

}  // namespace

CurlTransport::CurlTransport(TransportOptions options) : impl_(std::make_unique<Impl>()) {
  std::call_once(g_curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->options = std::move(options);
}

CurlTransport::~CurlTransport() {
  if (impl_->handle) curl_easy_cleanup(impl_->handle);
  if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

Result<HttpResponse> CurlTransport::send(const HttpRequest& request) {
  for (const auto& [name, value] : request.headers) {
    if (!valid_header_value(value)) return fail("invalid header value for " + name, ErrorKind::Network);
  }
  std::lock_guard lock(impl_->mu);
  if (!impl_->handle) impl_->handle = curl_easy_init();
  if (!impl_->multi) impl_->multi = curl_multi_init();
  CURL* h = impl_->handle;
  if (!h || !impl_->multi) return fail("could not start the HTTP client", ErrorKind::Network);
  curl_easy_reset(h);

  const auto& o = impl_->options;
  auto total = o.total_timeout;
  if (request.timeout && *request.timeout < total) total = *request.timeout;
  if (total.count() <= 0) return fail("Timeout was reached", ErrorKind::Network, kTransportTimedOut);

  HttpResponse response;
  WriteState ws{&response.body, request.max_body_bytes.value_or(o.max_body_bytes), h, &request};
  curl_slist* list = nullptr;
  for (const auto& [name, value] : request.headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  // curl would otherwise add "Expect: 100-continue" to larger bodies.
  list = curl_slist_append(list, "Expect:");

  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!o.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, o.ca_file.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
  if (o.stall_timeout.count() > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>((o.stall_timeout.count() + 999) / 1000));
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ws);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.headers);
  if (request.cancel) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, request.cancel.get());
  }
  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  CURLcode rc = perform(impl_->multi, h);
  curl_slist_free_all(list);
  if (rc != CURLE_OK) {
    std::string text = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    if (ws.overflow) text = "reply body too large";
    if (ws.stopped) text = "the transfer was stopped by its receiver";
    if (rc == CURLE_ABORTED_BY_CALLBACK) text = "request cancelled";
    // A failed transfer must not leave a half-used connection for the next request.
    curl_easy_cleanup(h);
    impl_->handle = nullptr;
    return fail(text, ErrorKind::Network, rc == CURLE_OPERATION_TIMEDOUT ? kTransportTimedOut : static_cast<int>(rc));
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

std::shared_ptr<Transport> new_transport(const TransportFactory& factory) {
  if (factory) return factory();
  return std::make_shared<CurlTransport>();
}

}  // namespace holvanta
