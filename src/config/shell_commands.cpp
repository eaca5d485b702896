#include "config/shell_commands.hpp"

#include <fmt/core.h>

#include "config/app_config.hpp"
#include "util/json.hpp"

namespace holvanta {

std::optional<Result<Json>> answer_shell_command(const std::string& window_label, bool local_page,
                                                 const std::string& command) {
  if (!command.starts_with(kShellCommandPrefix)) return std::nullopt;
  const AppConfig& config = app_config();
  if (command == "shell:app_version") {
    if (!capability_permits(config, window_label, local_page, config::kPermissionApp))
      return fail(fmt::format("{} not allowed in window `{}`", command, window_label));
    return Json(config.version);
  }
  return fail(fmt::format("Command {} not found", command));
}

}  // namespace holvanta
