// FakePlatform: a `Platform` whose every answer a test sets and whose every request is recorded.
//
// Answers live in `Answers` (defaults: nothing in front, no processes, an unlocked session on the
// console, idle 0 s, no assertions, trusted, no address fields (`NoAccess`), host "test-host", boot
// time none, admin none, no installed applications, no home, data and log directories
// unresolvable). A test changes them with `set(fn)`. Like the real platforms, a kill or force
// terminate of pid 1 or lower or of `own_pid` is refused (and still recorded), and so is an entry
// whose start time differs from the listed process with its pid (a reused pid); `kill_results` and
// `force_terminate_results` answer for one pid, `kill_result`/`force_terminate_result` for the rest.
// A successful one takes the process out of the answers (process lists, running list, the front).
// Requests ("logout", "shutdown" (each answered with `session_request_result`), "kill <pid>", "force_terminate <pid>",
// "prompt_accessibility", "open_accessibility_settings", "remove_legacy_launch_agent") are kept in
// order in `requests()`. `remove_legacy_launch_agent` really deletes the file under the fake home,
// so start-up's clean-up can be checked on disk. `idle_reads` counts the reads of the idle time, a
// round trip to the display on a real desktop; `same_program_reads` the comparisons of a process's
// program file (`same_program` answers them, for any start time).
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "platform/platform.hpp"

namespace holvanta {

class FakePlatform final : public Platform {
 public:
  struct Answers {
    std::optional<FrontmostApp> frontmost;
    std::vector<FrontmostApp> running;
    std::vector<ProcessEntry> processes;
    std::map<std::string, std::vector<ProcessEntry>> bundle_processes;
    std::map<int32_t, std::vector<std::string>> same_program;  // pid -> the ids whose program it runs
    Status force_terminate_result;
    std::map<int32_t, Status> force_terminate_results;
    Status kill_result;
    std::map<int32_t, Status> kill_results;
    int32_t own_pid = 4242;
    std::optional<double> idle_seconds = 0.0;
    std::optional<SessionState> session = SessionState{};
    std::optional<std::vector<PowerAssertionHolder>> assertion_holders = std::vector<PowerAssertionHolder>{};
    bool accessibility_trusted = true;
    Status open_settings_result;
    std::map<int32_t, AddressFieldRead> address_fields;
    std::string host_name = "test-host";
    std::optional<WallTime> boot_time;
    std::optional<bool> admin;
    std::vector<InstalledAppEntry> installed;
    std::optional<std::filesystem::path> home;
    Result<std::filesystem::path> data_dir = fail("data directory not set", ErrorKind::Io);
    Result<std::filesystem::path> log_dir = fail("log directory not set", ErrorKind::Io);
    // What a log-out or shut-down request hears back, at once.
    Status session_request_result;
  };

  FakePlatform() = default;

  void set(const std::function<void(Answers&)>& change);
  std::vector<std::string> requests() const;
  void clear_requests();
  int idle_reads() const;
  int same_program_reads() const;

  std::optional<FrontmostApp> frontmost_app() override;
  std::vector<FrontmostApp> running_apps() override;
  std::vector<ProcessEntry> processes() override;
  std::vector<ProcessEntry> processes_for_bundle_id(const std::string& bundle_id) override;
  std::vector<std::string> ids_of_same_program(int32_t pid, uint64_t start_time,
                                               const std::vector<std::string>& ids) override;
  Status force_terminate(const ProcessEntry& process) override;
  Status kill_process(const ProcessEntry& process) override;
  int32_t own_pid() const override;
  std::optional<double> idle_seconds() override;
  std::optional<SessionState> session_state() override;
  std::optional<std::vector<PowerAssertionHolder>> display_sleep_assertion_holders() override;
  bool accessibility_trusted() override;
  void prompt_accessibility_trust() override;
  Status open_accessibility_settings() override;
  AddressFieldRead browser_address_field(int32_t pid) override;
  void request_logout(SessionRequestDone done) override;
  void request_shutdown(SessionRequestDone done) override;
  std::string host_name() override;
  std::optional<WallTime> boot_time() override;
  std::optional<bool> user_is_admin() override;
  std::vector<InstalledAppEntry> installed_apps() override;
  std::optional<std::filesystem::path> home_dir() override;
  Result<std::filesystem::path> data_dir() override;
  Result<std::filesystem::path> log_dir() override;
  void remove_legacy_launch_agent() override;

 private:
  void record(std::string request);
  // Records a log-out or shut-down request and tells `done` its answer (outside the lock).
  void answer_session_request(std::string request, const SessionRequestDone& done);
  // Records the request and picks the answer; the caller holds mu_.
  Status signal_answer(const char* what, const ProcessEntry& process, const Status& fallback,
                       const std::map<int32_t, Status>& per_pid);

  mutable std::mutex mu_;
  Answers answers_;                    // guarded by mu_
  std::vector<std::string> requests_;  // guarded by mu_
  int idle_reads_ = 0;                 // guarded by mu_
  int same_program_reads_ = 0;         // guarded by mu_
};

}  // namespace holvanta
