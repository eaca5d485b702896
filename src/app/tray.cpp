#include "app/tray.hpp"

#include "app/dock.hpp"
#include "shell/shell.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {
constexpr const char* kMain = "main";
}  // namespace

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
    if (shell.has_window(kMain)) (void)shell.eval_script(kMain, "window.location.href = '/pin-entry'");
  } else if (item_id == "quit") {
    if (!shell.has_window(kMain)) return;
    auto visible = shell.is_window_visible(kMain);
    bool was_hidden = visible && !*visible;
    (void)shell.show_window(kMain);
    (void)shell.unminimize_window(kMain);
    (void)shell.focus_window(kMain);
    shell.emit("request-quit", Json(was_hidden));
  }
}

}  // namespace holvanta
