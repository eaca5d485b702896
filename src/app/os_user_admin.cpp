#include "app/os_user_admin.hpp"

#include "app/process_state.hpp"
#include "platform/platform.hpp"

namespace holvanta {

std::optional<bool> detect_os_user_admin(const AppHandle& app) {
  auto& cache = app.process->part<AppProcessState>().os_user_admin;
  std::lock_guard lock(cache.mu);
  if (!cache.known) {
    cache.value = app.platform->user_is_admin();
    cache.known = true;
  }
  return cache.value;
}

}  // namespace holvanta
