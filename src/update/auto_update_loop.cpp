#include "update/auto_update_loop.hpp"

#include <exception>

#include "store/app_state.hpp"
#include "store/settings.hpp"
#include "update/self_update.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/tick_thread.hpp"

namespace holvanta {

AutoUpdateLoop::AutoUpdateLoop(AppHandle app, std::shared_ptr<SelfUpdate> self_update)
    : app_(std::move(app)), self_update_(std::move(self_update)) {}

AutoUpdateLoop::~AutoUpdateLoop() {
  stop();
  if (thread_.joinable()) thread_.join();
}

bool AutoUpdateLoop::pass() {
  auto settings = load_settings(*app_.state->db);
  if (!settings || !settings->auto_update) return true;
  auto found = self_update_->check_update();
  // A build without a feed has nothing to check: no error, no back-off, nothing logged.
  if (!found && found.error().message == update::kUpdatesNotConfiguredText) return true;
  if (!found) {
    log::error(log_target::kAutoUpdate, "[AutoUpdate] {}", found.error().message);
    return false;
  }
  if (!*found) return true;
  if (auto st = self_update_->install_available_update(app_, **found); !st) {
    log::error(log_target::kAutoUpdate, "[AutoUpdate] {}", st.error().message);
    return false;
  }
  return true;
}

std::chrono::seconds AutoUpdateLoop::tick() {
  bool ok = false;
  try {
    ok = pass();
  } catch (const std::exception& e) {
    log::error(log_target::kAutoUpdate, "[AutoUpdate] {}", e.what());
  } catch (...) {
    log::error(log_target::kAutoUpdate, "[AutoUpdate] the pass failed");
  }
  return backoff_.after_pass(!ok);
}

void AutoUpdateLoop::start() {
  thread_ = std::thread([this] {
    name_this_thread("auto-update");
    run();
  });
}

void AutoUpdateLoop::run() {
  if (!wait(kFirstWait)) return;
  while (wait(tick())) {
  }
}

bool AutoUpdateLoop::wait(std::chrono::seconds d) {
  std::unique_lock lock(mu_);
  return !cv_.wait_for(lock, d, [this] { return stopped_; });
}

void AutoUpdateLoop::stop() {
  self_update_->updater().abandon();
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  cv_.notify_all();
}

}  // namespace holvanta
