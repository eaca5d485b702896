// ProcessState: what exists once per running agent beside `AppState` and is shared by several
// floors, owned in one place so that its lifetime shows.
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
// - the services: background loops (the sync scheduler, the realtime doorbell, ...) handed over
//   with `own` as they start; `stop_services` stops them in the reverse order of their start and
//   joins them (each one's `stop()`), then lets them go. `run()` calls it when the event loop has
//   ended; the destructor calls it too. `stop_service` stops one ahead of the rest (the shutdown
//   routine's watchers); stopping an unknown or stopped one does nothing.
// - the parts: the per-run state of the higher folders, each declared by its owner and reached with
//   `part<T>()`: app/'s `AppProcessState`, update/'s `SelfUpdateSlot`, family/'s `InstantPushGate`,
//   sync/'s `RequestFlights` (the time-request commands use it too) and the message-poll lock of
//   commands/. A part is made on first use and goes with this object, after the services have
//   stopped.
//
// Thread safety: each member is an atomic or says what guards it. `transport_factory`,
// `sync_steps` and `apply_dock_policy` are set before any thread that reads them starts.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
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
class Transport;
struct SyncSteps;

using TransportFactory = std::function<std::shared_ptr<Transport>()>;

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

  // Takes a started service that has `stop()` (which ends and joins its thread).
  template <typename T>
  void own(std::string name, std::unique_ptr<T> service) {
    std::shared_ptr<T> held(std::move(service));
    add_service(
        std::move(name), [held] { held->stop(); }, held);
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
