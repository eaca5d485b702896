#include "commands/autostart.hpp"

#include "core/handle.hpp"
#include "shell/shell.hpp"
#include "util/json.hpp"

namespace holvanta {

Result<Json> set_autostart(const AppHandle& app, bool enable) {
  HV_CHECK(app.shell->set_autostart(enable));
  return Json(nullptr);
}

Result<Json> is_autostart_enabled(const AppHandle& app) {
  HV_ASSIGN(auto on, app.shell->autostart_enabled());
  return Json(on);
}

}  // namespace holvanta
