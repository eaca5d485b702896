// The fake's network side: one io_context thread, HTTP/1.1 and websocket sessions as coroutines.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <fmt/core.h>

#include "fake_backend/fake_backend_impl.hpp"

namespace holvanta::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::awaitable;
using asio::use_awaitable;
using tcp = asio::ip::tcp;

namespace {

template <class Stream>
void close_lowest(Stream& s) {
  beast::error_code ec;
  beast::get_lowest_layer(s).socket().shutdown(tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(s).socket().close(ec);
}

template <class Stream>
class WsConn final : public WsSession, public std::enable_shared_from_this<WsConn<Stream>> {
 public:
  WsConn(Stream stream, asio::any_io_executor ex) : ws(std::move(stream)), wake(ex) {
    wake.expires_at(asio::steady_timer::time_point::max());
  }
  void send(std::string text) override {
    outbox.push_back({std::move(text), false});
    wake.cancel();
  }
  void close() override {
    outbox.push_back({{}, true});
    wake.cancel();
  }
  void drop() override {
    done = true;
    close_lowest(ws.next_layer());
    wake.cancel();
  }

  awaitable<void> writer() {
    auto self = this->shared_from_this();
    while (!done) {
      if (outbox.empty()) {
        beast::error_code ec;
        co_await wake.async_wait(asio::redirect_error(use_awaitable, ec));
        wake.expires_at(asio::steady_timer::time_point::max());
        continue;
      }
      auto [text, is_close] = std::move(outbox.front());
      outbox.pop_front();
      beast::error_code ec;
      if (is_close) {
        websocket::close_reason none;
        co_await ws.async_close(none, asio::redirect_error(use_awaitable, ec));
        done = true;
      } else {
        ws.text(true);
        co_await ws.async_write(asio::buffer(text), asio::redirect_error(use_awaitable, ec));
      }
      if (ec) done = true;
    }
  }

  websocket::stream<Stream> ws;
  asio::steady_timer wake;
  std::deque<std::pair<std::string, bool>> outbox;
  bool done = false;
};

template <class Stream>
awaitable<void> ws_session(FakeBackend::Impl& impl, Stream stream, http::request<http::string_body> req) {
  auto conn = std::make_shared<WsConn<Stream>>(std::move(stream), co_await asio::this_coro::executor);
  conn->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  co_await conn->ws.async_accept(req, use_awaitable);
  {
    std::lock_guard lock(impl.mu);
    ++impl.ws_connections;
    impl.ws_targets.emplace_back(req.target());
    impl.cv.notify_all();
  }
  impl.sessions.push_back(conn);
  asio::co_spawn(co_await asio::this_coro::executor, conn->writer(), asio::detached);
  beast::flat_buffer buffer;
  for (;;) {
    beast::error_code ec;
    co_await conn->ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
    if (ec) break;
    if (conn->ws.got_text()) {
      std::string text = beast::buffers_to_string(buffer.data());
      for (auto& reply : impl.on_ws_text(*conn, text)) conn->send(std::move(reply));
    }
    buffer.consume(buffer.size());
  }
  conn->done = true;
  conn->wake.cancel();
  std::erase(impl.sessions, conn);
  std::lock_guard lock(impl.mu);
  if (conn->joined) --impl.joined_now;
  impl.cv.notify_all();
}

template <class Stream>
awaitable<void> serve(FakeBackend::Impl& impl, Stream stream) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(64u << 20);
    beast::error_code ec;
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return;
    auto req = parser.release();
    if (websocket::is_upgrade(req)) {
      co_await ws_session(impl, std::move(stream), std::move(req));
      co_return;
    }
    RecordedRequest rec;
    rec.method = std::string(req.method_string());
    rec.target = std::string(req.target());
    auto q = rec.target.find('?');
    rec.path = rec.target.substr(0, q);
    if (q != std::string::npos) rec.query = rec.target.substr(q + 1);
    size_t bytes = rec.method.size() + rec.target.size() + 12;
    for (const auto& f : req) {
      rec.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
      bytes += f.name_string().size() + f.value().size() + 4;
    }
    rec.body = req.body();
    rec.wire_bytes = bytes + 2 + rec.body.size();
    if (!rec.body.empty()) rec.json = Json::parse(rec.body, nullptr, false);
    if (rec.json.is_discarded()) rec.json = nullptr;
    bool keep_alive = req.keep_alive();

    HttpAnswer answer = impl.handle(std::move(rec));
    auto ex = co_await asio::this_coro::executor;
    if (answer.drop) {
      close_lowest(stream);
      co_return;
    }
    if (answer.hang) {
      asio::steady_timer t(ex, std::chrono::hours(1));
      co_await t.async_wait(asio::redirect_error(use_awaitable, ec));
      co_return;
    }
    if (answer.delay.count() > 0) {
      asio::steady_timer t(ex, answer.delay);
      co_await t.async_wait(asio::redirect_error(use_awaitable, ec));
    }
    if (answer.cut_after) {
      // The connection ends early: after the announced length, or (without one) as the body's end.
      std::string length = answer.no_length ? "" : fmt::format("Content-Length: {}\r\n", answer.body.size());
      std::string head = fmt::format("HTTP/1.1 {} X\r\n{}Connection: close\r\n\r\n", answer.status, length);
      head += answer.body.substr(0, std::min(*answer.cut_after, answer.body.size()));
      co_await asio::async_write(stream, asio::buffer(head), asio::redirect_error(use_awaitable, ec));
      if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) {
        co_await stream.async_shutdown(asio::redirect_error(use_awaitable, ec));
      }
      close_lowest(stream);
      co_return;
    }
    http::response<http::string_body> res{static_cast<http::status>(answer.status), req.version()};
    res.set(http::field::server, "fake-backend");
    bool has_type = false;
    for (const auto& [k, v] : answer.headers) {
      res.set(k, v);
      if (beast::iequals(k, "content-type")) has_type = true;
    }
    if (!has_type && !answer.body.empty()) res.set(http::field::content_type, "application/json");
    res.body() = std::move(answer.body);
    res.keep_alive(keep_alive);
    if (answer.no_length) {
      res.chunked(true);
    } else {
      res.prepare_payload();
    }
    co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
    if (ec || !keep_alive) {
      close_lowest(stream);
      co_return;
    }
  }
}

awaitable<void> session(FakeBackend::Impl& impl, tcp::socket socket) {
  if (impl.ssl) {
    beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *impl.ssl);
    beast::error_code ec;
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return;  // the client refused our certificate
    co_await serve(impl, std::move(stream));
  } else {
    co_await serve(impl, beast::tcp_stream(std::move(socket)));
  }
}

awaitable<void> accept_loop(FakeBackend::Impl& impl) {
  for (;;) {
    beast::error_code ec;
    tcp::socket socket = co_await impl.acceptor.async_accept(asio::redirect_error(use_awaitable, ec));
    if (ec) co_return;
    asio::co_spawn(impl.ioc, session(impl, std::move(socket)), asio::detached);
  }
}

}  // namespace

void FakeBackend::Impl::post(std::function<void()> fn) { asio::post(ioc, std::move(fn)); }

void FakeBackend::Impl::start() {
  if (options.tls) {
    ssl = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    ssl->use_certificate_chain_file(options.cert_file);
    ssl->use_private_key_file(options.key_file, asio::ssl::context::pem);
  }
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), options.port);
  acceptor.open(ep.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(ep);
  acceptor.listen();
  port = acceptor.local_endpoint().port();
  asio::co_spawn(ioc, accept_loop(*this), asio::detached);
  thread = std::thread([this] { ioc.run(); });
}

void FakeBackend::Impl::stop() {
  asio::post(ioc, [this] {
    beast::error_code ec;
    acceptor.close(ec);
    for (auto& s : sessions) s->drop();
  });
  ioc.stop();
  if (thread.joinable()) thread.join();
}

FakeBackend::FakeBackend(FakeBackendOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->start();
}

FakeBackend::~FakeBackend() { impl_->stop(); }

uint16_t FakeBackend::port() const { return impl_->port; }
std::string FakeBackend::url() const {
  return impl_->options.tls ? fmt::format("https://localhost:{}", impl_->port)
                            : fmt::format("http://127.0.0.1:{}", impl_->port);
}
const std::string& FakeBackend::anon_key() const { return impl_->options.anon_key; }

void FakeBackend::script(const std::string& path, RouteScript s) {
  std::lock_guard lock(impl_->mu);
  impl_->scripts[path].push_back(std::move(s));
}
void FakeBackend::clear_scripts() {
  std::lock_guard lock(impl_->mu);
  impl_->scripts.clear();
}

std::vector<RecordedRequest> FakeBackend::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}
std::vector<RecordedRequest> FakeBackend::requests_to(std::string_view path) const {
  std::lock_guard lock(impl_->mu);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->requests)
    if (r.path == path) out.push_back(r);
  return out;
}
void FakeBackend::clear_requests() {
  std::lock_guard lock(impl_->mu);
  impl_->requests.clear();
}
bool FakeBackend::wait_for_requests(std::string_view path, size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, timeout, [&] {
    return static_cast<size_t>(std::count_if(impl_->requests.begin(), impl_->requests.end(),
                                             [&](const RecordedRequest& r) { return r.path == path; })) >= n;
  });
}

void FakeBackend::add_pairing_code(const std::string& code, PairingGrant grant) {
  std::lock_guard lock(impl_->mu);
  impl_->pairing_codes[code] = std::move(grant);
}
std::string FakeBackend::add_device(const std::string& token, const std::string& family_id) {
  std::lock_guard lock(impl_->mu);
  FakeDevice d;
  d.id = new_fake_id();
  d.token = token;
  d.family_id = family_id;
  d.os_type = "macos";
  impl_->devices.push_back(d);
  return d.id;
}
void FakeBackend::remove_device(const std::string& token) {
  std::lock_guard lock(impl_->mu);
  std::erase_if(impl_->devices, [&](const FakeDevice& d) { return d.token == token; });
}
std::optional<FakeDevice> FakeBackend::device_by_token(const std::string& token) const {
  std::lock_guard lock(impl_->mu);
  for (const auto& d : impl_->devices)
    if (d.token == token) return d;
  return std::nullopt;
}
std::vector<FakeDevice> FakeBackend::devices() const {
  std::lock_guard lock(impl_->mu);
  return impl_->devices;
}
Json FakeBackend::daily_state(const std::string& child_id, const std::string& date) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->daily_states.find({child_id, date});
  return it == impl_->daily_states.end() ? Json(nullptr) : it->second;
}
void FakeBackend::set_shared_budget(const std::string& child_id, Json others, double adjust) {
  std::lock_guard lock(impl_->mu);
  impl_->budgets[child_id] = {std::move(others), adjust};
}
std::vector<FakeNotification> FakeBackend::notifications() const {
  std::lock_guard lock(impl_->mu);
  return impl_->notifications;
}

void FakeBackend::set_ws_mode(WsMode mode) {
  std::lock_guard lock(impl_->mu);
  impl_->ws_mode = mode;
}
size_t FakeBackend::ws_connections() const {
  std::lock_guard lock(impl_->mu);
  return impl_->ws_connections;
}
size_t FakeBackend::ws_joined() const {
  std::lock_guard lock(impl_->mu);
  return impl_->joined_now;
}
std::vector<Json> FakeBackend::ws_frames() const {
  std::lock_guard lock(impl_->mu);
  return impl_->ws_frames;
}
std::vector<std::string> FakeBackend::ws_targets() const {
  std::lock_guard lock(impl_->mu);
  return impl_->ws_targets;
}
bool FakeBackend::wait_ws_joined(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->joined_now >= n; });
}
bool FakeBackend::wait_ws_connections(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->ws_connections >= n; });
}
bool FakeBackend::wait_ws_frames(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->ws_frames.size() >= n; });
}
void FakeBackend::ring(const std::string& kind) {
  send_ws(Json{{"event", "broadcast"},
               {"topic", "realtime:device"},
               {"payload", {{"event", "doorbell"}, {"payload", {{"kind", kind}}}, {"type", "broadcast"}}}});
}
void FakeBackend::ring_flood(const std::string& kind, size_t count, std::chrono::microseconds every) {
  const std::string text =
      Json{{"event", "broadcast"},
           {"topic", "realtime:device"},
           {"payload", {{"event", "doorbell"}, {"payload", {{"kind", kind}}}, {"type", "broadcast"}}}}
          .dump();
  {
    std::lock_guard lock(impl_->mu);
    impl_->flood_left = count;
  }
  asio::co_spawn(
      impl_->ioc,
      [](Impl& impl, std::string frame, std::chrono::microseconds period) -> awaitable<void> {
        asio::steady_timer timer(impl.ioc);
        auto next = std::chrono::steady_clock::now();
        for (;;) {
          {
            std::lock_guard lock(impl.mu);
            if (impl.flood_left == 0) break;
            --impl.flood_left;
            impl.cv.notify_all();
          }
          for (auto& s : impl.sessions) s->send(frame);
          next += period;
          timer.expires_at(next);
          beast::error_code ec;
          co_await timer.async_wait(asio::redirect_error(use_awaitable, ec));
          if (ec) break;
        }
      }(*impl_, text, every),
      asio::detached);
}
bool FakeBackend::wait_ring_flood(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->flood_left == 0; });
}
void FakeBackend::send_ws(const Json& frame) {
  std::string text = frame.dump();
  impl_->post([impl = impl_.get(), text] {
    for (auto& s : impl->sessions) s->send(text);
  });
}
void FakeBackend::ws_close_all() {
  impl_->post([impl = impl_.get()] {
    for (auto& s : impl->sessions) s->close();
  });
}
void FakeBackend::ws_drop_all() {
  impl_->post([impl = impl_.get()] {
    for (auto& s : impl->sessions) s->drop();
  });
}

}  // namespace holvanta::testing
