// The realtime doorbell's wire format and its pure decisions (Phoenix channel protocol, 1.0.0).
//
// - `realtime_socket_url`: "https://" becomes "wss://", "http://" becomes "ws://" (other URLs keep
//   their scheme), every trailing "/" goes, then "/realtime/v1/websocket?apikey={key}&vsn=1.0.0"
//   with the key as it is.
// - `device_topic`: "device:" + the lower-case hex SHA-256 of the device token.
// - `join_frame`, `heartbeat_frame`: compact JSON, keys sorted at every level.
// - `classify_realtime_message`: one text frame to one of six kinds.
// - `ring_bits`: a ring kind to job bits (unknown or empty: 0x01f).
// - `Backoff`: the supervisor's wait after a connection: back-off plus jitter, doubling to 60 s,
//   reset to the base after a clean end or a connection that lasted more than 120 s.
// - `jitter`: the wall clock's sub-second nanoseconds mod 1000, as milliseconds.
// Pure; thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/clock.hpp"

namespace holvanta {

std::string realtime_socket_url(std::string_view backend_url, std::string_view anon_key);
std::string device_topic(std::string_view device_token);
std::string join_frame(std::string_view topic);
std::string heartbeat_frame(uint64_t counter);
std::string realtime_status_json(bool connected);

struct ClassifiedFrame {
  enum class Kind { Joined, JoinRefused, OtherReply, Ring, ChannelClosed, Ignored };
  Kind kind = Kind::Ignored;
  std::string text;  // JoinRefused: the response as compact JSON; Ring: the kind
};
ClassifiedFrame classify_realtime_message(std::string_view text);
uint32_t ring_bits(std::string_view kind);

std::chrono::milliseconds jitter(WallTime now);

class Backoff {
 public:
  explicit Backoff(std::chrono::milliseconds base = std::chrono::seconds(1),
                   std::chrono::milliseconds max = std::chrono::seconds(60),
                   std::chrono::milliseconds long_connection = std::chrono::seconds(120))
      : base_(base), max_(max), long_(long_connection), current_(base) {}

  // The back-off to wait (before jitter) after a connection that ended with or without an error
  // and lasted `lasted`; doubles the back-off for next time.
  std::chrono::milliseconds after_session(bool ended_with_error, std::chrono::nanoseconds lasted);
  std::chrono::milliseconds current() const { return current_; }

 private:
  std::chrono::milliseconds base_, max_, long_, current_;
};

}  // namespace holvanta
