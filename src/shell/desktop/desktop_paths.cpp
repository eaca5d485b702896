#include "shell/desktop/desktop_paths.hpp"

#include <fmt/core.h>

namespace holvanta::desktop {
namespace {

std::optional<std::filesystem::path> absolute_var(const paths::EnvLookup& env, const char* name) {
  auto v = env(name);
  if (!v || v->empty() || (*v)[0] != '/') return std::nullopt;  // XDG: relative values are ignored
  return std::filesystem::path(*v);
}

Result<std::filesystem::path> base(const paths::EnvLookup& env, const char* var, const char* fallback) {
  if (auto p = absolute_var(env, var)) return *p;
  HV_ASSIGN(auto home, paths::home_dir(env));
  return home / fallback;
}

}  // namespace

Result<std::filesystem::path> autostart_entry_path(const paths::EnvLookup& env) {
  HV_ASSIGN(auto b, base(env, "XDG_CONFIG_HOME", ".config"));
  return b / "autostart" / (std::string(paths::kBundleId) + ".desktop");
}

Result<std::filesystem::path> cache_dir(const paths::EnvLookup& env) {
  HV_ASSIGN(auto b, base(env, "XDG_CACHE_HOME", ".cache"));
  return b / paths::kBundleId;
}

Result<std::filesystem::path> runtime_dir(const paths::EnvLookup& env) {
  if (auto p = absolute_var(env, "XDG_RUNTIME_DIR")) return *p / paths::kBundleId;
  HV_ASSIGN(auto c, cache_dir(env));
  return c / "run";
}

Status prepare_web_folders(const std::filesystem::path& data, const std::filesystem::path& cache) {
  for (const auto& dir : {data, cache}) {
    if (dir.empty()) continue;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail(fmt::format("cannot create {}: {}", dir.string(), ec.message()), ErrorKind::Io);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    if (ec) return fail(fmt::format("cannot restrict {}: {}", dir.string(), ec.message()), ErrorKind::Io);
  }
  return {};
}

}  // namespace holvanta::desktop
