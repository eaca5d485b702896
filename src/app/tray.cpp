#include "app/tray.hpp"

#include "app/dock.hpp"
#include "shell/shell.hpp"
#include "util/json.hpp"

namespace holvanta {

Status build_tray(const AppHandle& app) {
  std::vector<TrayItem> items = {
      {"show", "Göster / Show", true},
      {"parent", "Ebeveyn Paneli / Parent Panel", true},
      {"quit", "Çıkış / Quit", true},
  };
  return app.shell->set_tray(kTrayTooltip, items);
}

void tray_menu_handler(const AppHandle& app, const std::string& item_id) {
  if (is_overlay_mode(app)) return;
  Shell& shell = *app.shell;
  if (item_id == "show") {
    show_main_window(app);
  } else if (item_id == "parent") {
    show_main_window(app);
    if (shell.has_window(kMainWindow)) (void)shell.eval_script(kMainWindow, "window.location.href = '/pin-entry'");
  } else if (item_id == "quit") {
    if (!shell.has_window(kMainWindow)) return;
    auto visible = shell.is_window_visible(kMainWindow);
    bool was_hidden = visible && !*visible;
    (void)shell.show_window(kMainWindow);
    (void)shell.unminimize_window(kMainWindow);
    (void)shell.focus_window(kMainWindow);
    shell.emit("request-quit", Json(was_hidden));
  }
}

}  // namespace holvanta
