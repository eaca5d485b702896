#include "config/update_source.hpp"

#include "config/app_config.hpp"

namespace holvanta {

UpdateSource update_source() {
  const auto& updater = app_config().updater;
  return UpdateSource{updater.endpoints, updater.pubkey, {}, std::string(config::kVersion)};
}

}  // namespace holvanta
