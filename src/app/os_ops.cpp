#include "app/os_ops.hpp"

#include <mutex>

#include "platform/platform.hpp"

namespace holvanta {
namespace {

struct AdminCache {
  std::mutex mu;
  bool known = false;            // guarded by mu
  std::optional<bool> value;     // guarded by mu
};

AdminCache& admin_cache() {
  static AdminCache cache;
  return cache;
}

}  // namespace

std::optional<bool> detect_os_user_admin(const AppHandle& app) {
  auto& cache = admin_cache();
  std::lock_guard lock(cache.mu);
  if (!cache.known) {
    cache.value = app.platform ? app.platform->user_is_admin() : std::nullopt;
    cache.known = true;
  }
  return cache.value;
}

void reset_os_user_admin_cache_for_tests() {
  auto& cache = admin_cache();
  std::lock_guard lock(cache.mu);
  cache.known = false;
  cache.value.reset();
}

}  // namespace holvanta
