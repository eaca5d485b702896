// A fake backend plus a transport factory with short time limits, for one test. `attach` hands the
// factory to an application's process state; `transport()` gives one transport for a bare client.
#pragma once

#include <memory>
#include <optional>

#include "core/handle.hpp"
#include "fake_backend/fake_backend.hpp"
#include "sync/transport.hpp"

namespace holvanta::testing {

struct BackendFixture {
  explicit BackendFixture(TransportOptions transport = short_limits(), FakeBackendOptions options = {})
      : backend(std::move(options)), factory([transport] { return std::make_shared<CurlTransport>(transport); }) {}

  static TransportOptions short_limits() {
    TransportOptions o;
    o.connect_timeout = std::chrono::milliseconds(1000);
    o.total_timeout = std::chrono::milliseconds(1500);
    return o;
  }

  void attach(AppHandle& app) const { app.process->transport_factory = factory; }
  std::shared_ptr<Transport> transport() const { return factory(); }

  FakeBackend backend;
  TransportFactory factory;
};

}  // namespace holvanta::testing
