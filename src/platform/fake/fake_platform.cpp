#include "platform/fake/fake_platform.hpp"

#include <fmt/format.h>

#include <system_error>

namespace holvanta {

void FakePlatform::set(const std::function<void(Answers&)>& change) {
  std::lock_guard lock(mu_);
  change(answers_);
}

std::vector<std::string> FakePlatform::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void FakePlatform::clear_requests() {
  std::lock_guard lock(mu_);
  requests_.clear();
}

void FakePlatform::record(std::string request) {
  std::lock_guard lock(mu_);
  requests_.push_back(std::move(request));
}

std::optional<FrontmostApp> FakePlatform::frontmost_app() {
  std::lock_guard lock(mu_);
  return answers_.frontmost;
}
std::vector<FrontmostApp> FakePlatform::running_apps() {
  std::lock_guard lock(mu_);
  return answers_.running;
}
std::vector<ProcessEntry> FakePlatform::processes() {
  std::lock_guard lock(mu_);
  return answers_.processes;
}
std::vector<int32_t> FakePlatform::pids_for_bundle_id(const std::string& bundle_id) {
  std::lock_guard lock(mu_);
  auto it = answers_.bundle_pids.find(bundle_id);
  return it == answers_.bundle_pids.end() ? std::vector<int32_t>{} : it->second;
}
Status FakePlatform::force_terminate(int32_t pid) {
  record(fmt::format("force_terminate {}", pid));
  std::lock_guard lock(mu_);
  return answers_.force_terminate_result;
}
Status FakePlatform::kill_process(int32_t pid) {
  record(fmt::format("kill {}", pid));
  std::lock_guard lock(mu_);
  return answers_.kill_result;
}
int32_t FakePlatform::own_pid() const {
  std::lock_guard lock(mu_);
  return answers_.own_pid;
}
std::optional<double> FakePlatform::idle_seconds() {
  std::lock_guard lock(mu_);
  return answers_.idle_seconds;
}
std::optional<SessionState> FakePlatform::session_state() {
  std::lock_guard lock(mu_);
  return answers_.session;
}
std::optional<std::vector<PowerAssertionHolder>> FakePlatform::display_sleep_assertion_holders() {
  std::lock_guard lock(mu_);
  return answers_.assertion_holders;
}
bool FakePlatform::accessibility_trusted() {
  std::lock_guard lock(mu_);
  return answers_.accessibility_trusted;
}
void FakePlatform::prompt_accessibility_trust() { record("prompt_accessibility"); }
Status FakePlatform::open_accessibility_settings() {
  record("open_accessibility_settings");
  std::lock_guard lock(mu_);
  return answers_.open_settings_result;
}
std::optional<std::string> FakePlatform::browser_address_field(int32_t pid) {
  std::lock_guard lock(mu_);
  auto it = answers_.address_fields.find(pid);
  if (it == answers_.address_fields.end()) return std::nullopt;
  return it->second;
}
void FakePlatform::request_logout() { record("logout"); }
void FakePlatform::request_shutdown() { record("shutdown"); }
std::string FakePlatform::host_name() {
  std::lock_guard lock(mu_);
  return answers_.host_name;
}
std::optional<WallTime> FakePlatform::boot_time() {
  std::lock_guard lock(mu_);
  return answers_.boot_time;
}
std::optional<bool> FakePlatform::user_is_admin() {
  std::lock_guard lock(mu_);
  return answers_.admin;
}
std::vector<InstalledAppEntry> FakePlatform::installed_apps() {
  std::lock_guard lock(mu_);
  return answers_.installed;
}
std::optional<std::filesystem::path> FakePlatform::home_dir() {
  std::lock_guard lock(mu_);
  return answers_.home;
}
Result<std::filesystem::path> FakePlatform::data_dir() {
  std::lock_guard lock(mu_);
  return answers_.data_dir;
}
Result<std::filesystem::path> FakePlatform::log_dir() {
  std::lock_guard lock(mu_);
  return answers_.log_dir;
}
void FakePlatform::remove_legacy_launch_agent() {
  record("remove_legacy_launch_agent");
  auto home = home_dir();
  if (!home) return;
  std::error_code ec;
  std::filesystem::remove(*home / kLegacyLaunchAgentPath, ec);
}

}  // namespace holvanta
