#include "update/relaunch.hpp"

namespace holvanta::update {

std::optional<std::filesystem::path> find_app_bundle(const std::filesystem::path& executable) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : executable)
    if (part != "..") parts.push_back(part);
  std::filesystem::path prefix;
  std::vector<std::filesystem::path> prefixes;
  for (const auto& part : parts) {
    prefix /= part;
    prefixes.push_back(prefix);
  }
  for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) {
    const auto name = it->filename();
    if (name.extension() == ".app" && !name.stem().empty() && name.stem() != ".") return *it;
  }
  return std::nullopt;
}

std::vector<std::string> relaunch_helper_args(int pid, const std::filesystem::path& executable,
                                              const std::filesystem::path& bundle) {
  return {"/bin/sh",       "-c", kRelaunchScript, "holvanta-relaunch", std::to_string(pid), executable.string(),
          bundle.string(), "15"};
}

}  // namespace holvanta::update
