// ProcessState: everything that exists once per running agent beside `AppState`, owned in one
// place so that its lifetime shows.
//
// `run()` makes one and every copy of the application handle shares it; a new handle (a test's)
// gets a fresh one, so no test inherits another's state. Lower layers are handed the member they
// use (`SyncSignal&`, the session-lock flag, a transport), not the whole object.
//
// - `sync_signal`: the pending job bits, the scheduler's wake-up and the realtime-connected flag.
// - `session_flags`: the session lock and the idle pause, kept by the session guard
//   (core/session_flags.hpp).
// - `transport_factory`: the HTTP transport that each new backend client gets (sync/transport.hpp:
//   `new_transport`); empty means the product's own. Tests put a fake or a short-limit one here.
// - `sync_steps`: the sync step set that app/ composes at start-up (sync's own steps and family's),
//   run by the scheduler and by the sync commands; none before start-up.
// - `apply_dock_policy`: the Dock policy as one injected step, installed by start-up; commands call
//   it after a change of the settings (the scheduler's is a step of `sync_steps`). Empty: nothing
//   to apply.
// - `dock_icon`: the Dock icon state the last accepted policy request applied, with a generation
//   that moves on each change.
// - `unexpected_close_minutes`: how long the previous run was down after an unclean exit; stored
//   at most once by start-up, taken (and put back on failure) by the account report.
// - `exit_started`: the shutdown routine runs once.
// - `os_user_admin`: the administrator check, worked out once.
// - `instant_push`: one instant daily-state push in flight, and whether another is due.
// - `request_flights`: the local time requests whose exchange with the backend is under way.
// - the services: background loops (the sync scheduler, the realtime doorbell, ...) handed over
//   with `own` as they start; `stop_services` stops them in the reverse order of their start and
//   joins them (each one's `stop()`), then lets them go. `run()` calls it when the event loop has
//   ended; the destructor calls it too. `stop_service` stops one ahead of the rest (the shutdown
//   routine's watchers); stopping an unknown or stopped one does nothing.
// - `self_update`: the self-update flow (update/self_update.hpp), built by start-up; its commands
//   and loop reach it here. Null before start-up and in tests that build none.
//
// - the parts: the per-run state of a higher folder, declared by its owner and reached with
//   `part<T>()`. A part is made on first use and goes with this object, after the services have
//   stopped.
//
// Thread safety: each member is an atomic or says what guards it. `transport_factory`,
// `sync_steps` and `apply_dock_policy` are set before any thread that reads them starts.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/session_flags.hpp"
#include "core/sync_signal.hpp"

namespace holvanta {

struct AppHandle;
class SelfUpdate;
class Transport;
struct SyncSteps;

using TransportFactory = std::function<std::shared_ptr<Transport>()>;

enum class DockIcon { Unknown, Hidden, Shown };

struct DockIconState {
  std::mutex mu;
  DockIcon icon = DockIcon::Unknown;  // guarded by mu
  uint64_t generation = 0;            // guarded by mu
};

// Minutes that one side stores and another takes.
class PendingMinutes {
 public:
  void store(int64_t minutes);
  std::optional<int64_t> take();  // leaves none
  void restore(int64_t minutes);  // puts minutes back unless some were stored meanwhile
  std::optional<int64_t> peek() const;

 private:
  mutable std::mutex mu_;
  std::optional<int64_t> minutes_;  // guarded by mu_
};

struct AdminCheck {
  std::mutex mu;
  bool known = false;          // guarded by mu
  std::optional<bool> value;   // guarded by mu
};

struct InstantPushGate {
  std::timed_mutex flight;  // held by the push in flight
  std::mutex mu;
  bool spawned = false;  // guarded by mu: a push task is queued or running
  bool again = false;    // guarded by mu: another push was asked for meanwhile
};

// Local time requests (by local id) whose exchange with the backend is under way, so that one
// request is never in flight twice: the page's create and the sync's retry never both send it,
// and a change or answer waits until a create in flight has brought back the backend's id.
class RequestFlights {
 public:
  class Claim {
   public:
    Claim(RequestFlights* owner, int64_t id) : owner_(owner), id_(id) {}
    Claim(Claim&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_) {}
    Claim& operator=(Claim&&) = delete;
    Claim(const Claim&) = delete;
    ~Claim() {
      if (owner_) owner_->release(id_);
    }

   private:
    RequestFlights* owner_;
    int64_t id_;
  };

  // None when the request is in flight already.
  std::optional<Claim> try_claim(int64_t id);
  // Waits up to `wait` for a flight of the request to end; none when it did not.
  std::optional<Claim> claim_within(int64_t id, std::chrono::milliseconds wait);

 private:
  void release(int64_t id);

  std::mutex mu_;
  std::condition_variable ended_;
  std::set<int64_t> ids_;  // guarded by mu_
};

class ProcessState {
 public:
  ProcessState() = default;
  ~ProcessState();
  ProcessState(const ProcessState&) = delete;
  ProcessState& operator=(const ProcessState&) = delete;

  SyncSignal sync_signal;
  SessionFlags session_flags;
  TransportFactory transport_factory;
  std::shared_ptr<const SyncSteps> sync_steps;
  std::function<void(const AppHandle&)> apply_dock_policy;
  // Set once by start-up before the shell delivers events; read from any thread afterwards.
  std::shared_ptr<SelfUpdate> self_update;

  DockIconState dock_icon;
  PendingMinutes unexpected_close_minutes;
  std::atomic<bool> exit_started{false};
  AdminCheck os_user_admin;
  InstantPushGate instant_push;
  RequestFlights request_flights;
  // Held by a message poll: polls run one at a time, whichever thread starts them.
  std::mutex message_poll;

  // Takes a started service that has `stop()` (which ends and joins its thread).
  template <typename T>
  void own(std::string name, std::unique_ptr<T> service) {
    std::shared_ptr<T> held(std::move(service));
    add_service(std::move(name), [held] { held->stop(); }, held);
  }
  void stop_services();
  void stop_service(std::string_view name);
  std::vector<std::string> service_names() const;

  // The part of type `T` (default-constructible), the same object for every caller. Any thread.
  template <typename T>
  T& part() {
    auto make = [] { return std::shared_ptr<void>(std::make_shared<T>()); };
    return *static_cast<T*>(find_or_add_part(typeid(T), +make));
  }

 private:
  struct Service {
    std::string name;
    std::function<void()> stop;
    std::shared_ptr<void> object;
  };
  void add_service(std::string name, std::function<void()> stop, std::shared_ptr<void> object);
  void* find_or_add_part(std::type_index type, std::shared_ptr<void> (*make)());

  mutable std::mutex services_mu_;
  std::vector<Service> services_;  // guarded by services_mu_, in start order
  std::mutex parts_mu_;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> parts_;  // guarded by parts_mu_
};

}  // namespace holvanta
