#include "shell/shell.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "config/app_config.hpp"

namespace holvanta {
namespace {

std::string to_js_literal(const Json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

}  // namespace

std::string event_script(const std::string& event, const Json& payload) {
  return "window.__holvantaEmit && window.__holvantaEmit(" + to_js_literal(Json(event)) + ", " +
         to_js_literal(payload) + ")";
}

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
