#include "commands/autostart.hpp"

#include "core/handle.hpp"
#include "shell/shell.hpp"
#include "util/json.hpp"

namespace holvanta {

Result<Json> set_autostart(const AppHandle& app, bool enable) {
  if (auto st = app.shell->set_autostart(enable); !st) return std::unexpected(st.error());
  return Json(nullptr);
}

Result<Json> is_autostart_enabled(const AppHandle& app) {
  auto on = app.shell->autostart_enabled();
  if (!on) return std::unexpected(on.error());
  return Json(*on);
}

}  // namespace holvanta
