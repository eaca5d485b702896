// The update source of the program that the self-update test installs, linked in place of the
// product's. The feed, its key and the certificate authority that vouches for the loopback host come
// from the environment the test starts the program in (no feed at all without it). The version the
// program counts as its own is read from a slot in the program file's data: the test writes a newer
// version into that slot in a copy of this very file, so one build stands in for the installed
// program and for the release that replaces it.
#include <cstdlib>
#include <string>

#include "config/app_config.hpp"
#include "config/update_source.hpp"
#include "update_version_slot.hpp"

namespace holvanta {
namespace {

// Volatile, so that every read comes from the file's data and never from a folded constant.
volatile char version_slot[guitest::kVersionSlotBytes] = HOLVANTA_VERSION_SLOT_MARKER;

std::string slot_version() {
  std::string version;
  constexpr size_t start = sizeof(HOLVANTA_VERSION_SLOT_MARKER) - 1;
  for (size_t i = start; i < guitest::kVersionSlotBytes && version_slot[i] != '\0'; ++i)
    version.push_back(version_slot[i]);
  return version;
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

UpdateSource update_source() {
  UpdateSource source;
  if (auto endpoint = env(guitest::kEndpointVariable); !endpoint.empty()) source.endpoints.push_back(endpoint);
  source.public_key = env(guitest::kKeyVariable);
  source.ca_file = env(guitest::kCaVariable);
  source.running_version = slot_version();
  if (source.running_version.empty()) source.running_version = std::string(config::kVersion);
  return source;
}

}  // namespace holvanta
