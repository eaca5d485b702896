// The tray icon and its three-item menu.
//
// - `build_tray`: sets the icon's tooltip "Holvanta - Ebeveyn Kontrol" and the items "show"
//   ("Göster / Show"), "parent" ("Ebeveyn Paneli / Parent Panel") and "quit" ("Çıkış / Quit"), in
//   this order. Error: the shell's, which makes start-up fail.
// - `tray_menu_handler`: one menu choice, on the main thread. Ignored while overlay mode is on.
//   "show" brings the main window forward (`show_main_window`); "parent" does the same and sends the
//   page to "/pin-entry"; "quit" shows, restores and focuses "main" without touching the Dock, then
//   emits "request-quit" with true when the window was hidden before. Failures are ignored.
#pragma once

#include <string>

#include "core/handle.hpp"
#include "util/error.hpp"

namespace holvanta {

inline constexpr const char* kTrayTooltip = "Holvanta - Ebeveyn Kontrol";

Status build_tray(const AppHandle& app);
void tray_menu_handler(const AppHandle& app, const std::string& item_id);

}  // namespace holvanta
