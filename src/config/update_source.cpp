#include "config/update_source.hpp"

#include "config/app_config.hpp"

namespace holvanta {

UpdateSource update_source() {
  const auto& updater = app_config().updater;
  std::vector<std::string> endpoints;
  if (config::kUpdatesPublished) endpoints = updater.endpoints;
  return UpdateSource{std::move(endpoints), updater.pubkey, {}, std::string(config::kVersion)};
}

}  // namespace holvanta
