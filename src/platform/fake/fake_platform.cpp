#include "platform/fake/fake_platform.hpp"

#include <fmt/format.h>

#include <algorithm>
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
std::vector<ProcessEntry> FakePlatform::processes_for_bundle_id(const std::string& bundle_id) {
  std::lock_guard lock(mu_);
  auto it = answers_.bundle_processes.find(bundle_id);
  return it == answers_.bundle_processes.end() ? std::vector<ProcessEntry>{} : it->second;
}
std::vector<std::string> FakePlatform::ids_of_same_program(int32_t pid, uint64_t, const std::vector<std::string>& ids) {
  std::lock_guard lock(mu_);
  ++same_program_reads_;
  std::vector<std::string> out;
  auto it = answers_.same_program.find(pid);
  if (it == answers_.same_program.end()) return out;
  for (const auto& id : ids) {
    if (std::find(it->second.begin(), it->second.end(), id) != it->second.end()) out.push_back(id);
  }
  return out;
}
int FakePlatform::same_program_reads() const {
  std::lock_guard lock(mu_);
  return same_program_reads_;
}
Status FakePlatform::signal_answer(const char* what, const ProcessEntry& process, const Status& fallback,
                                   const std::map<int32_t, Status>& per_pid) {
  const int32_t pid = process.pid;
  requests_.push_back(fmt::format("{} {}", what, pid));
  if (pid <= 1 || pid == answers_.own_pid) return fail(fmt::format("refused to signal protected process {}", pid));
  auto other_life = [&](const std::vector<ProcessEntry>& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](const ProcessEntry& e) { return e.pid == pid && e.start_time != process.start_time; });
  };
  bool stale = other_life(answers_.processes);
  for (const auto& [id, list] : answers_.bundle_processes) stale = stale || other_life(list);
  if (stale) return fail(fmt::format("process {} is gone", pid));
  auto it = per_pid.find(pid);
  Status result = it == per_pid.end() ? fallback : it->second;
  if (result) {
    auto same = [&](const auto& e) { return e.pid == pid; };
    std::erase_if(answers_.processes, same);
    for (auto& [id, list] : answers_.bundle_processes) std::erase_if(list, same);
    std::erase_if(answers_.running, same);
    if (answers_.frontmost && answers_.frontmost->pid == pid) answers_.frontmost.reset();
  }
  return result;
}
Status FakePlatform::force_terminate(const ProcessEntry& process) {
  std::lock_guard lock(mu_);
  return signal_answer("force_terminate", process, answers_.force_terminate_result, answers_.force_terminate_results);
}
Status FakePlatform::kill_process(const ProcessEntry& process) {
  std::lock_guard lock(mu_);
  return signal_answer("kill", process, answers_.kill_result, answers_.kill_results);
}
int32_t FakePlatform::own_pid() const {
  std::lock_guard lock(mu_);
  return answers_.own_pid;
}
int FakePlatform::idle_reads() const {
  std::lock_guard lock(mu_);
  return idle_reads_;
}
std::optional<double> FakePlatform::idle_seconds() {
  std::lock_guard lock(mu_);
  ++idle_reads_;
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
AddressFieldRead FakePlatform::browser_address_field(int32_t pid) {
  std::lock_guard lock(mu_);
  auto it = answers_.address_fields.find(pid);
  if (it == answers_.address_fields.end()) return {};
  return it->second;
}
void FakePlatform::answer_session_request(std::string request, const SessionRequestDone& done) {
  Status result;
  {
    std::lock_guard lock(mu_);
    requests_.push_back(std::move(request));
    result = answers_.session_request_result;
  }
  if (done) done(result);
}
void FakePlatform::request_logout(SessionRequestDone done) { answer_session_request("logout", done); }
void FakePlatform::request_shutdown(SessionRequestDone done) { answer_session_request("shutdown", done); }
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
