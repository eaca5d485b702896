#include "sync/doorbell.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "sync/realtime_protocol.hpp"
#include "sync/supabase_error.hpp"
#include "sync/sync_events.hpp"
#include "sync/sync_service.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/tick_thread.hpp"
#include "util/url.hpp"

namespace holvanta {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::awaitable;
using tcp = asio::ip::tcp;
using std::chrono::milliseconds;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// The server sends rings and replies of a few hundred bytes; a larger frame ends the connection
// instead of being held and read (a frame held as a JSON value costs many times its size).
constexpr size_t kMaxFrameBytes = 64u << 10;
// A doorbell that reconnects for the life of the process keeps only its latest waits.
constexpr size_t kKeptWaits = 64;

struct SocketUrl {
  bool tls = false;
  std::string host;  // without brackets
  std::string port;
  std::string host_header;
  std::string target;
};

std::optional<SocketUrl> parse_socket_url(const std::string& url) {
  auto parts = parse_url(url);
  if (!parts || (parts->scheme != "wss" && parts->scheme != "ws")) return std::nullopt;
  SocketUrl u;
  u.tls = parts->scheme == "wss";
  u.host = parts->host;
  u.port = parts->port.empty() ? (u.tls ? "443" : "80") : parts->port;
  u.host_header = parts->authority;
  u.target = parts->rest.empty() ? "/" : parts->rest;
  if (u.target.front() != '/') u.target = "/" + u.target;
  return u;
}

// Closes the connection when a phase overruns its limit; re-armed for each phase.
class Watchdog {
 public:
  explicit Watchdog(asio::any_io_executor ex) : timer_(ex) {}
  void arm(milliseconds limit, std::function<void()> on_expiry) {
    auto gen = ++*gen_;
    *fired_ = false;
    timer_.expires_after(limit);
    timer_.async_wait([gen, g = gen_, fired = fired_, on_expiry = std::move(on_expiry)](beast::error_code ec) {
      if (ec || *g != gen) return;
      *fired = true;
      on_expiry();
    });
  }
  // Answers whether the limit ran out.
  bool disarm() {
    ++*gen_;
    timer_.cancel();
    return *fired_;
  }

 private:
  asio::steady_timer timer_;
  std::shared_ptr<uint64_t> gen_ = std::make_shared<uint64_t>(0);
  std::shared_ptr<bool> fired_ = std::make_shared<bool>(false);
};

}  // namespace

std::optional<RealtimeCredentials> realtime_credentials(const AppState& state) {
  auto config = load_device_config(*state.db);
  // The socket's address is built from the URL and key, so both must be there besides the pairing.
  if (!config || pairing_of(*config) != Pairing::Paired || config->supabase_url.empty() ||
      config->supabase_anon_key.empty())
    return std::nullopt;
  return RealtimeCredentials{config->supabase_url, config->supabase_anon_key, *config->device_token};
}

void set_realtime_status(const EventSink& emit, SyncSignal& signal, bool connected) {
  if (signal.connected.exchange(connected) == connected) return;
  signal.notify();
  log::info(log_target::kRealtime, "[Doorbell] {}", connected ? "connected" : "disconnected, polling");
  emit_event(emit, kRealtimeStatus, RealtimeStatus{connected});
}

struct RealtimeDoorbell::Impl {
  SyncContext context;
  SyncSignal& signal;
  DoorbellOptions options;
  asio::io_context ioc;
  std::thread thread;
  mutable std::mutex mu;
  std::deque<milliseconds> waits;               // guarded by mu; the latest kKeptWaits
  std::function<void(uint32_t)> ring_observer;  // guarded by mu
  // The merging of rings; touched on the doorbell's thread only.
  asio::steady_timer merge_timer{ioc};
  bool merging = false;  // a ring was raised less than ring_merge ago
  uint32_t held = 0;     // the bits of the rings since
  uint64_t merged = 0;   // rings held since the last summary line
  std::chrono::steady_clock::time_point summary_due{};

  Impl(SyncContext c, SyncSignal& s, DoorbellOptions o) : context(std::move(c)), signal(s), options(std::move(o)) {}

  const DoorbellTiming& timing() const { return options.timing; }
  MonoTime now() const { return context.clock->monotonic(); }

  awaitable<void> sleep(milliseconds d) {
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    co_await t.async_wait(kTuple);
  }

  awaitable<void> supervisor() {
    Backoff backoff(timing().backoff_base, timing().backoff_max, timing().long_connection);
    for (;;) {
      auto creds = realtime_credentials(*context.state);
      if (!creds) {
        set_realtime_status(context.emit, signal, false);
        co_await sleep(timing().no_credentials_wait);
        continue;
      }
      MonoTime started = now();
      std::optional<std::string> error;
      // Whatever a connection throws ends that connection only, never the doorbell.
      try {
        error = co_await session(*creds);
      } catch (const std::exception& e) {
        error = std::string("connection failed: ") + e.what();
      } catch (...) {
        error = std::string("connection failed");
      }
      set_realtime_status(context.emit, signal, false);
      if (error) log::warn(log_target::kRealtime, "[Doorbell] {}", *error);
      milliseconds wait = backoff.after_session(error.has_value(), now() - started);
      if (timing().jitter) wait += jitter(context.clock->wall());
      {
        std::lock_guard lock(mu);
        waits.push_back(wait);
        if (waits.size() > kKeptWaits) waits.pop_front();
      }
      co_await sleep(wait);
    }
  }

  awaitable<std::optional<std::string>> session(const RealtimeCredentials& creds) {
    auto url = parse_socket_url(realtime_socket_url(creds.url, creds.anon_key));
    if (!url) co_return std::string("connect failed: unsupported backend URL");
    if (url->tls) {
      asio::ssl::context ctx(asio::ssl::context::tls_client);
      ctx.set_verify_mode(asio::ssl::verify_peer);
      if (options.ca_file.empty())
        ctx.set_default_verify_paths();
      else
        ctx.load_verify_file(options.ca_file);
      auto ws = std::make_shared<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>(
          co_await asio::this_coro::executor, ctx);
      co_return co_await connection(ws, *url, creds);
    }
    auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(co_await asio::this_coro::executor);
    co_return co_await connection(ws, *url, creds);
  }

  template <class WS>
  struct Joined {
    std::shared_ptr<WS> ws;
    RealtimeCredentials creds;
    MonoTime last_life;
    uint64_t counter = 2;
    bool ended = false;
    std::optional<std::optional<std::string>> end;  // decided end: an error text, or none for a clean end
    asio::steady_timer tick;
    Watchdog watchdog;
    Joined(std::shared_ptr<WS> w, RealtimeCredentials c, MonoTime t, asio::any_io_executor ex)
        : ws(std::move(w)), creds(std::move(c)), last_life(t), tick(ex), watchdog(ex) {}
  };

  template <class WS>
  static void drop(WS& ws) {
    beast::error_code ec;
    beast::get_lowest_layer(ws).socket().close(ec);
  }

  template <class WS>
  awaitable<std::optional<std::string>> connection(std::shared_ptr<WS> ws, const SocketUrl& url,
                                                   const RealtimeCredentials& creds) {
    auto ex = co_await asio::this_coro::executor;
    Watchdog watchdog(ex);
    auto resolver = std::make_shared<tcp::resolver>(ex);

    // 1. Connect: name resolution, TCP, TLS, websocket handshake.
    watchdog.arm(timing().connect, [ws, resolver] {
      resolver->cancel();
      drop(*ws);
    });
    auto connect_failed = [&](const beast::error_code& ec) -> std::optional<std::string> {
      if (watchdog.disarm()) return std::string("connect timed out");
      return "connect failed: " + ec.message();
    };
    auto [rec, endpoints] = co_await resolver->async_resolve(url.host, url.port, kTuple);
    if (rec) co_return connect_failed(rec);
    auto [cec, ep] = co_await beast::get_lowest_layer(*ws).async_connect(endpoints, kTuple);
    if (cec) co_return connect_failed(cec);
    if constexpr (!std::is_same_v<WS, websocket::stream<beast::tcp_stream>>) {
      auto& tls = ws->next_layer();
      // SSL_set_tlsext_host_name spelled out: the macro's C cast would be our warning.
      if (!SSL_ctrl(tls.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                    const_cast<char*>(url.host.c_str())))
        co_return connect_failed(
            beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
      tls.set_verify_callback(asio::ssl::host_name_verification(url.host));
      auto [hec] = co_await tls.async_handshake(asio::ssl::stream_base::client, kTuple);
      if (hec) co_return connect_failed(hec);
    }
    ws->read_message_max(kMaxFrameBytes);
    // Only the headers the handshake needs: no user agent.
    ws->set_option(websocket::stream_base::decorator(
        [](websocket::request_type& req) { req.erase(beast::http::field::user_agent); }));
    auto [wec] = co_await ws->async_handshake(url.host_header, url.target, kTuple);
    if (wec) co_return connect_failed(wec);
    watchdog.disarm();

    // 2. The join.
    const std::string topic = device_topic(creds.device_token);
    ws->text(true);
    watchdog.arm(timing().send, [ws] { drop(*ws); });
    auto [jec, jn] = co_await ws->async_write(asio::buffer(join_frame(topic)), kTuple);
    if (watchdog.disarm()) co_return std::string("join send timed out");
    if (jec) co_return "join send failed: " + jec.message();

    // 3. Its reply; everything else before it is dropped.
    beast::flat_buffer buffer;
    watchdog.arm(timing().join_reply, [ws] { drop(*ws); });
    for (;;) {
      auto [rec2, n] = co_await ws->async_read(buffer, kTuple);
      if (rec2) {
        if (watchdog.disarm()) co_return std::string("join timed out");
        co_return std::string("closed before join");
      }
      if (ws->got_text()) {
        auto frame = classify_realtime_message(beast::buffers_to_string(buffer.data()));
        buffer.consume(buffer.size());
        if (frame.kind == ClassifiedFrame::Kind::Joined) break;
        if (frame.kind == ClassifiedFrame::Kind::JoinRefused) {
          watchdog.disarm();
          co_return "join refused: " + reply_excerpt(frame.text);
        }
      } else {
        buffer.consume(buffer.size());
      }
    }
    watchdog.disarm();

    // 4. Joined.
    set_realtime_status(context.emit, signal, true);
    signal.raise(JOB_PARENT_CHANGES);
    auto joined = std::make_shared<Joined<WS>>(ws, creds, now(), ex);
    ws->control_callback([this, j = joined.get()](websocket::frame_type kind, beast::string_view) {
      if (kind != websocket::frame_type::close) j->last_life = now();
    });
    asio::co_spawn(ex, ticker(joined), asio::detached);

    for (;;) {
      auto [ec, n] = co_await ws->async_read(buffer, kTuple);
      if (joined->end) break;
      if (ec) {
        if (ec == websocket::error::closed || ec == asio::error::eof || ec == beast::error::timeout)
          joined->end = std::string("socket closed");
        else
          joined->end = "socket error: " + ec.message();
        break;
      }
      if (ws->got_text()) {
        joined->last_life = now();
        bool closed = on_joined_frame(beast::buffers_to_string(buffer.data()));
        if (closed) {
          joined->end = std::string("channel closed by server");
          drop(*ws);
          break;
        }
      }
      buffer.consume(buffer.size());
    }
    joined->ended = true;
    joined->tick.cancel();
    ws->control_callback();
    co_return *joined->end;
  }

  // One text frame on a joined channel; answers whether the server closed the channel. A frame that
  // cannot be handled is logged and skipped: it never ends the connection or the doorbell.
  bool on_joined_frame(const std::string& text) {
    try {
      auto frame = classify_realtime_message(text);
      if (frame.kind == ClassifiedFrame::Kind::ChannelClosed) return true;
      if (frame.kind != ClassifiedFrame::Kind::Ring) return false;
      on_ring(frame.text, ring_bits(frame.text));
    } catch (const std::exception& e) {
      log::warn(log_target::kRealtime, "[Doorbell] frame skipped: {}", e.what());
    }
    return false;
  }

  void on_ring(const std::string& kind, uint32_t bits) {
    if (merging) {
      held |= bits;
      ++merged;
      return;
    }
    log::info(log_target::kRealtime, "[Doorbell] ring kind={}", reply_excerpt(kind));
    raise(bits);
    hold_rings();
  }

  void raise(uint32_t bits) {
    signal.raise(bits);
    std::function<void(uint32_t)> observer;
    {
      std::lock_guard lock(mu);
      observer = ring_observer;
    }
    if (observer) observer(bits);
  }

  // Rings of the next `ring_merge` are held; at its end they are raised together, and while they
  // keep coming the next ones are held as long again.
  void hold_rings() {
    if (timing().ring_merge.count() <= 0) return;
    merging = true;
    merge_timer.expires_after(timing().ring_merge);
    merge_timer.async_wait([this](beast::error_code ec) {
      if (ec) return;
      if (held == 0) {
        merging = false;
        tell_merged();
        return;
      }
      raise(std::exchange(held, 0));
      if (std::chrono::steady_clock::now() >= summary_due) tell_merged();
      hold_rings();
    });
  }

  void tell_merged() {
    if (merged == 0) return;
    log::info(log_target::kRealtime, "[Doorbell] {} more ring(s) merged into later passes", merged);
    merged = 0;
    summary_due = std::chrono::steady_clock::now() + timing().ring_summary;
  }

  template <class WS>
  awaitable<void> ticker(std::shared_ptr<Joined<WS>> j) {
    using clock = std::chrono::steady_clock;
    auto next_heartbeat = clock::now() + timing().heartbeat;
    auto next_recheck = clock::now() + timing().recheck;
    while (!j->ended && !j->end) {
      bool heartbeat = next_heartbeat <= next_recheck;
      j->tick.expires_at(heartbeat ? next_heartbeat : next_recheck);
      auto [ec] = co_await j->tick.async_wait(kTuple);
      if (j->ended || j->end || ec) co_return;
      if (heartbeat) {
        next_heartbeat += timing().heartbeat;
        if (now() - j->last_life > timing().silence) {
          j->end = std::string("no reply from server, reconnecting");
          drop(*j->ws);
          co_return;
        }
        j->watchdog.arm(timing().send, [ws = j->ws] { drop(*ws); });
        auto [wec, n] = co_await j->ws->async_write(asio::buffer(heartbeat_frame(j->counter)), kTuple);
        bool late = j->watchdog.disarm();
        if (j->ended || j->end) co_return;
        if (wec || late) {
          j->end = late ? std::string("heartbeat send timed out") : "heartbeat failed: " + wec.message();
          drop(*j->ws);
          co_return;
        }
        ++j->counter;
      } else {
        next_recheck += timing().recheck;
        auto current = realtime_credentials(*context.state);
        if (current && *current == j->creds) continue;
        j->end = std::optional<std::string>();  // a clean end
        j->watchdog.arm(timing().send, [ws = j->ws] { drop(*ws); });
        co_await j->ws->async_close(websocket::close_reason(), kTuple);
        j->watchdog.disarm();
        drop(*j->ws);
        co_return;
      }
    }
  }
};

RealtimeDoorbell::RealtimeDoorbell(SyncContext context, SyncSignal& signal, DoorbellOptions options)
    : impl_(std::make_unique<Impl>(std::move(context), signal, std::move(options))) {}

RealtimeDoorbell::~RealtimeDoorbell() { stop(); }

void RealtimeDoorbell::start() {
  asio::co_spawn(impl_->ioc, impl_->supervisor(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] {
    name_this_thread("doorbell");
    impl->ioc.run();
  });
}

void RealtimeDoorbell::stop() {
  impl_->ioc.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::vector<milliseconds> RealtimeDoorbell::waits() const {
  std::lock_guard lock(impl_->mu);
  return {impl_->waits.begin(), impl_->waits.end()};
}

void RealtimeDoorbell::set_ring_observer(std::function<void(uint32_t)> observer) {
  std::lock_guard lock(impl_->mu);
  impl_->ring_observer = std::move(observer);
}

std::unique_ptr<RealtimeDoorbell> start_realtime_doorbell(const SyncContext& context, SyncSignal& signal) {
  auto doorbell = std::make_unique<RealtimeDoorbell>(context, signal);
  doorbell->start();
  return doorbell;
}

}  // namespace holvanta
