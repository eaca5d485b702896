// The tray icon and its three-item menu, in the interface's language.
//
// - `build_tray`: sets the icon's tooltip and the items "show", "parent" and "quit", in this order,
//   worded in the language of the settings (`tray_texts`): "Holvanta - Ebeveyn Kontrol", "Göster",
//   "Ebeveyn Paneli", "Çıkış" in Turkish; "Holvanta - Parental Control", "Show", "Parent Panel",
//   "Quit" in English. Main thread. Error: the shell's, which makes start-up fail.
// - `update_settings_and_tray`: the command `update_settings`; when the language was among the
//   submitted settings and the update succeeded, the tray is built again on the main thread.
// - `reset_database_and_tray`: the command `reset_database`; after a reset, which puts the language
//   back, the tray is built again on the main thread.
// - `tray_menu_handler`: one menu choice, on the main thread. Ignored while overlay mode is on.
//   "show" brings the main window forward (`show_main_window`); "parent" does the same and asks the
//   page to open the parent's side in place (the PIN entry, or the dashboard in parent mode),
//   loading "/pin-entry" when the page cannot; "quit" shows, restores and focuses "main" without
//   touching the Dock, then emits "request-quit" with true when the window was hidden before.
//   Failures are ignored.
#pragma once

#include <string>
#include <vector>

#include "commands/settings.hpp"
#include "core/handle.hpp"
#include "shell/shell.hpp"
#include "util/error.hpp"
#include "util/wire.hpp"

namespace holvanta {

// The tray's quit item: true when the main window was hidden before it was shown for the PIN.
inline constexpr WireEvent<bool> kRequestQuit{"request-quit"};

struct TrayTexts {
  std::string tooltip;
  std::vector<TrayItem> items;
};
// The tooltip and menu for a language ("en" or "tr"; anything else reads as Turkish).
TrayTexts tray_texts(const std::string& lang);

Status build_tray(const AppHandle& app);
Result<Json> update_settings_and_tray(const AppHandle& app, AppState& state, const SettingsUpdate& update);
Result<Json> reset_database_and_tray(const AppHandle& app, AppState& state);
void tray_menu_handler(const AppHandle& app, const std::string& item_id);

}  // namespace holvanta
