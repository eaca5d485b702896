#include "platform/linux/linux_platform.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "util/paths.hpp"

namespace holvanta {
namespace {

constexpr const char* kNotAvailable = "not available on this platform";

std::optional<std::filesystem::path> passwd_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir || !*pw.pw_dir) {
    return std::nullopt;
  }
  return std::filesystem::path(pw.pw_dir);
}

// The process environment, with the password database answering for a missing HOME.
paths::EnvLookup env_with_home() {
  return [](const char* name) -> std::optional<std::string> {
    auto v = paths::process_env()(name);
    if (v || std::string_view(name) != "HOME") return v;
    if (auto home = passwd_home()) return home->string();
    return std::nullopt;
  };
}

class LinuxPlatform final : public Platform {
 public:
  explicit LinuxPlatform(std::shared_ptr<SessionRequests> requests) : requests_(std::move(requests)) {}

  std::optional<FrontmostApp> frontmost_app() override { return std::nullopt; }
  std::vector<FrontmostApp> running_apps() override { return {}; }
  std::vector<ProcessEntry> processes() override { return {}; }
  std::vector<int32_t> pids_for_bundle_id(const std::string&) override { return {}; }
  Status force_terminate(int32_t) override { return fail(kNotAvailable); }
  Status kill_process(int32_t) override { return fail(kNotAvailable); }
  int32_t own_pid() const override { return static_cast<int32_t>(getpid()); }

  std::optional<double> idle_seconds() override { return std::nullopt; }
  std::optional<SessionState> session_state() override { return std::nullopt; }
  std::optional<std::vector<PowerAssertionHolder>> display_sleep_assertion_holders() override { return std::nullopt; }

  // A Linux desktop's accessibility bus is open to every process of the session: there is no trust
  // to ask for and no settings pane to open.
  bool accessibility_trusted() override { return true; }
  void prompt_accessibility_trust() override {}
  Status open_accessibility_settings() override { return {}; }
  std::optional<std::string> browser_address_field(int32_t) override { return std::nullopt; }

  void request_logout() override {
    if (requests_) requests_->logout();
  }
  void request_shutdown() override {
    if (requests_) requests_->shutdown();
  }

  std::string host_name() override {
    char buf[256] = {};
    if (gethostname(buf, sizeof(buf) - 1) != 0) return {};
    return buf;
  }

  std::optional<WallTime> boot_time() override {
    std::ifstream in("/proc/stat");
    std::string key;
    long long value = 0;
    while (in >> key) {
      if (key == "btime" && (in >> value)) return WallTime{} + std::chrono::seconds(value);
      in.ignore(1 << 16, '\n');
    }
    return std::nullopt;
  }

  std::optional<bool> user_is_admin() override {
    if (geteuid() == 0) return true;
    int n = getgroups(0, nullptr);
    if (n < 0) return std::nullopt;
    std::vector<gid_t> gids(static_cast<size_t>(n) + 1);
    n = getgroups(n, gids.data());
    if (n < 0) return std::nullopt;
    gids.resize(static_cast<size_t>(n));
    gids.push_back(getegid());
    std::vector<std::string> names;
    std::vector<char> buf(16384);
    for (gid_t gid : gids) {
      group gr{};
      group* found = nullptr;
      if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found && gr.gr_name) names.emplace_back(gr.gr_name);
    }
    return linux_detail::is_admin_group_list(names);
  }

  std::vector<InstalledAppEntry> installed_apps() override { return {}; }

  std::optional<std::filesystem::path> home_dir() override {
    auto home = paths::home_dir(env_with_home());
    if (!home) return std::nullopt;
    return *home;
  }
  Result<std::filesystem::path> data_dir() override { return paths::data_dir(env_with_home()); }
  Result<std::filesystem::path> log_dir() override { return paths::log_dir(env_with_home()); }

  // There is no launch agent loader on Linux: removing the stale file is all that is left to do.
  void remove_legacy_launch_agent() override {
    auto home = home_dir();
    if (!home) return;
    std::error_code ec;
    std::filesystem::remove(*home / kLegacyLaunchAgentPath, ec);
  }

 private:
  std::shared_ptr<SessionRequests> requests_;
};

}  // namespace

namespace linux_detail {
bool is_admin_group_list(const std::vector<std::string>& group_names) {
  for (const auto& name : group_names) {
    if (name == "sudo" || name == "wheel" || name == "admin") return true;
  }
  return false;
}
}  // namespace linux_detail

std::shared_ptr<Platform> make_linux_platform(std::shared_ptr<SessionRequests> requests) {
  return std::make_shared<LinuxPlatform>(std::move(requests));
}

}  // namespace holvanta
