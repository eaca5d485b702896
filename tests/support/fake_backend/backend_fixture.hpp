// A fake backend plus a process-wide transport factory with short time limits, for one test.
#pragma once

#include <memory>
#include <optional>

#include "fake_backend/fake_backend.hpp"
#include "sync/transport.hpp"

namespace holvanta::testing {

struct BackendFixture {
  explicit BackendFixture(TransportOptions transport = short_limits(), FakeBackendOptions options = {})
      : backend(std::move(options)),
        factory([transport] { return std::make_shared<CurlTransport>(transport); }) {}

  static TransportOptions short_limits() {
    TransportOptions o;
    o.connect_timeout = std::chrono::milliseconds(1000);
    o.total_timeout = std::chrono::milliseconds(1500);
    return o;
  }

  FakeBackend backend;
  ScopedTransportFactory factory;
};

}  // namespace holvanta::testing
