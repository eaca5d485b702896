#include "util/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace holvanta::paths {
namespace {

// XDG asks relative values to be ignored.
std::optional<std::filesystem::path> absolute_var(const EnvLookup& env, const char* name) {
  auto v = env(name);
  if (!v || v->empty() || (*v)[0] != '/') return std::nullopt;
  return std::filesystem::path(*v);
}

Result<std::filesystem::path> base(const EnvLookup& env, const char* var, const char* fallback) {
  if (auto p = absolute_var(env, var)) return *p;
  HV_ASSIGN(auto home, home_dir(env));
  return home / fallback;
}

}  // namespace

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

std::optional<std::filesystem::path> user_db_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir || !*pw.pw_dir) {
    return std::nullopt;
  }
  return std::filesystem::path(pw.pw_dir);
}

EnvLookup user_env() {
  return [](const char* name) -> std::optional<std::string> {
    auto v = process_env()(name);
    if (v || std::string_view(name) != "HOME") return v;
    if (auto home = user_db_home()) return home->string();
    return std::nullopt;
  };
}

Result<std::filesystem::path> home_dir(const EnvLookup& env) {
  if (auto p = absolute_var(env, "HOME")) return *p;
  return fail("Could not resolve the home directory", ErrorKind::Io);
}

Result<std::filesystem::path> data_dir(const EnvLookup& env) {
  HV_ASSIGN(auto b, base(env, "XDG_DATA_HOME", ".local/share"));
  return b / kBundleId;
}

Result<std::filesystem::path> log_dir(const EnvLookup& env) {
  HV_ASSIGN(auto b, base(env, "XDG_STATE_HOME", ".local/state"));
  return b / kBundleId / "logs";
}

}  // namespace holvanta::paths
