// The test application (support/test_app.hpp) with its pairing against the fake backend.
#pragma once

#include <stdexcept>

#include "fake_backend/fake_backend.hpp"
#include "store/device_config.hpp"
#include "support/test_app.hpp"

namespace holvanta::testing {

inline std::string TestApp::pair_with(FakeBackend& backend, const std::string& token,
                                      const std::optional<std::string>& profile) {
  std::string id = backend.add_device(token);
  if (!save_supabase_credentials(db(), *app.clock, backend.url(), backend.anon_key()) ||
      !save_device_registration(db(), *app.clock, id, token, profile, "family-1"))
    throw std::runtime_error("could not store the registration");
  return id;
}

}  // namespace holvanta::testing
