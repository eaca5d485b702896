#include "app/tray.hpp"

#include "app/dock.hpp"
#include "app/overlay.hpp"
#include "commands/data_reset.hpp"
#include "core/main_thread.hpp"
#include "shell/shell.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {
namespace {

// The page carries "Parent Panel" out itself (parent mode lives in the page and a reload ends it);
// a page without the hook, still starting or on its error screen, is loaded at the PIN entry.
constexpr const char* kOpenParentPanel =
    "window.__holvantaOpenParentPanel ? window.__holvantaOpenParentPanel() : window.location.assign('/pin-entry')";

}  // namespace

TrayTexts tray_texts(const std::string& lang) {
  if (lang == "en") {
    return {"Holvanta - Parental Control",
            {{"show", "Show", true}, {"parent", "Parent Panel", true}, {"quit", "Quit", true}}};
  }
  return {"Holvanta - Ebeveyn Kontrol",
          {{"show", "Göster", true}, {"parent", "Ebeveyn Paneli", true}, {"quit", "Çıkış", true}}};
}

Status build_tray(const AppHandle& app) {
  TrayTexts texts = tray_texts(ui_lang(app));
  return app.shell->set_tray(texts.tooltip, texts.items);
}

namespace {

void rebuild_tray_on_main(const AppHandle& app) {
  to_main(app, [app] {
    if (auto st = build_tray(app); !st)
      log::warn(log_target::kShell, "[Tray] the menu could not be rebuilt in the new language: {}", st.error().message);
  });
}

}  // namespace

Result<Json> update_settings_and_tray(const AppHandle& app, AppState& state, const SettingsUpdate& update) {
  auto result = update_settings(app, state, update);
  if (result && update.language) rebuild_tray_on_main(app);
  return result;
}

Result<Json> reset_database_and_tray(const AppHandle& app, AppState& state) {
  auto result = reset_database(state);
  // The reset puts the language back too.
  if (result) rebuild_tray_on_main(app);
  return result;
}

void tray_menu_handler(const AppHandle& app, const std::string& item_id) {
  if (is_overlay_mode(app)) return;
  Shell& shell = *app.shell;
  if (item_id == "show") {
    show_main_window(app);
  } else if (item_id == "parent") {
    show_main_window(app);
    if (shell.has_window(kMainWindow)) (void)shell.eval_script(kMainWindow, kOpenParentPanel);
  } else if (item_id == "quit") {
    if (!shell.has_window(kMainWindow)) return;
    auto visible = shell.is_window_visible(kMainWindow);
    bool was_hidden = visible && !*visible;
    (void)shell.show_window(kMainWindow);
    (void)shell.unminimize_window(kMainWindow);
    (void)shell.focus_window(kMainWindow);
    emit_wire_event(shell, kRequestQuit, was_hidden);
  }
}

}  // namespace holvanta
