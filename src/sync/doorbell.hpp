// The realtime doorbell: one websocket from a paired device to the backend's realtime service,
// joined to the device's channel. The backend only rings; each ring raises the job bits of its
// kind in the sync signal and wakes the scheduler. The joined state is published as the signal's
// `connected` flag and the event "realtime-status" {"connected": bool}.
//
// The supervisor reads the credentials (`realtime_credentials`), runs one connection until it
// ends, publishes "not joined", and waits the back-off plus jitter (see realtime_protocol.hpp);
// without credentials it waits `no_credentials_wait` and looks again. A connection: connect within
// 15 s (TLS with certificate and host-name checks for wss), send the join within 10 s, wait at most
// 10 s for its reply (rings before it are dropped), then heartbeat every 25 s, end after more than
// 70 s without a sign of life, and re-check the credentials every 30 s (gone or changed: a Close
// frame and a clean end). Error ends are logged at warn level as "[Doorbell] {}".
//
// A ring raises its bits at once, unless another ring was raised less than `ring_merge` (1 s) ago:
// then its bits are held and raised together at the end of that second, so that a flood of rings
// starts at most about one pass a second (rings during a pass merge into the next one anyway).
// Only a ring raised at once is logged ("[Doorbell] ring kind={}"); held rings are counted, and the
// count is logged when the rings stop, and once every `ring_summary` (60 s) while they go on.
//
// Runs on a thread of its own (an Asio io_context); `stop()` ends it promptly from any thread.
// The only shared state is the sync signal. Times are on the monotonic clock except the jitter.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/sync_signal.hpp"
#include "sync/sync_context.hpp"

namespace holvanta {

struct RealtimeCredentials {
  std::string url;
  std::string anon_key;
  std::string device_token;
  bool operator==(const RealtimeCredentials&) const = default;
};

// None when the configuration cannot be read, is not registered, lacks the URL or key, or has no
// token (an empty token passes).
std::optional<RealtimeCredentials> realtime_credentials(const AppState& state);

struct DoorbellTiming {
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds send{10'000};
  std::chrono::milliseconds join_reply{10'000};
  std::chrono::milliseconds heartbeat{25'000};
  std::chrono::milliseconds recheck{30'000};
  std::chrono::milliseconds silence{70'000};
  std::chrono::milliseconds no_credentials_wait{30'000};
  std::chrono::milliseconds backoff_base{1'000};
  std::chrono::milliseconds backoff_max{60'000};
  std::chrono::milliseconds long_connection{120'000};
  bool jitter = true;
  std::chrono::milliseconds ring_merge{1'000};  // zero: every ring is raised at once
  std::chrono::milliseconds ring_summary{60'000};
};

struct DoorbellOptions {
  DoorbellTiming timing;
  std::string ca_file;  // tests only: trust this CA instead of the system's roots
};
// Publishes a change of the joined state: swaps the flag; on a real change wakes the scheduler,
// logs "[Doorbell] connected" / "[Doorbell] disconnected, polling" and emits "realtime-status".
void set_realtime_status(const EventSink& emit, SyncSignal& signal, bool connected);

class RealtimeDoorbell {
 public:
  RealtimeDoorbell(SyncContext context, SyncSignal& signal, DoorbellOptions options = {});
  ~RealtimeDoorbell();
  RealtimeDoorbell(const RealtimeDoorbell&) = delete;
  RealtimeDoorbell& operator=(const RealtimeDoorbell&) = delete;

  void start();
  void stop();  // idempotent

  // The latest waits the supervisor took between connections (at most 64), in order (tests).
  std::vector<std::chrono::milliseconds> waits() const;
  // Called on the doorbell's thread with the bits of each ring, or of held rings, right after they
  // were raised.
  void set_ring_observer(std::function<void(uint32_t)> observer);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

std::unique_ptr<RealtimeDoorbell> start_realtime_doorbell(const SyncContext& context, SyncSignal& signal);

}  // namespace holvanta
