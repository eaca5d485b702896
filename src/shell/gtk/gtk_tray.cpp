// GtkShell: the tray icon and its menu (AppIndicator / StatusNotifierItem).
#include <libayatana-appindicator/app-indicator.h>

#include <fmt/core.h>

#include <string>

#include "shell/desktop/tray_icon.hpp"
#include "shell/gtk/gtk_shell_impl.hpp"
#include "shell/gtk/x11_time.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {
namespace {
void on_item_activated(GtkMenuItem*, gpointer data) {
  auto* chosen = static_cast<std::pair<GtkShell*, std::string>*>(data);
  chosen->first->tray_item_chosen(chosen->second);
}

void free_item_data(gpointer data, GClosure*) { delete static_cast<std::pair<GtkShell*, std::string>*>(data); }

// Whether anything on this desktop can show the icon: a StatusNotifier host on the session bus,
// or the X11 system tray that the indicator falls back to.
bool tray_host_present() {
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    g_object_unref(bus);
    if (owned) return true;
  }
  return x11_system_tray_present();
}

// The stand-in icon for a desktop that has only an X11 system tray. The library's own is named
// after it is made and is made hidden and then shown; either, done to GTK's tray icon once it
// exists, trips a toolkit assertion when the tray embeds it (its window's update freeze is thawed
// twice), at every start. This one keeps GTK's name for it and is shown from the start and stays
// shown (the agent never hides its indicator). A click of either button opens the menu.
constexpr const char* kStandInIcon = "holvanta-stand-in-icon";

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void open_indicator_menu(AppIndicator* indicator) {
  if (GtkMenu* menu = app_indicator_get_menu(indicator)) gtk_menu_popup_at_pointer(menu, nullptr);
}

GtkStatusIcon* stand_in_icon(AppIndicator* indicator) {
  const std::string file =
      fmt::format("{}/{}.png", app_indicator_get_icon_theme_path(indicator), app_indicator_get_icon(indicator));
  GtkStatusIcon* icon = gtk_status_icon_new_from_file(file.c_str());
  if (const gchar* title = app_indicator_get_title(indicator)) {
    gtk_status_icon_set_title(icon, title);
    gtk_status_icon_set_tooltip_text(icon, title);
  }
  g_signal_connect_swapped(icon, "activate", G_CALLBACK(open_indicator_menu), indicator);
  g_signal_connect_swapped(icon, "popup-menu", G_CALLBACK(open_indicator_menu), indicator);
  g_object_set_data(G_OBJECT(indicator), kStandInIcon, icon);
  return icon;
}

void drop_stand_in_icon(AppIndicator* indicator, GtkStatusIcon* icon) {
  g_object_set_data(G_OBJECT(indicator), kStandInIcon, nullptr);
  g_signal_handlers_disconnect_by_data(icon, indicator);
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
}

void retitle_stand_in_icon(AppIndicator* indicator, const char* title) {
  auto* icon = static_cast<GtkStatusIcon*>(g_object_get_data(G_OBJECT(indicator), kStandInIcon));
  if (!icon) return;
  gtk_status_icon_set_title(icon, title);
  gtk_status_icon_set_tooltip_text(icon, title);
}
G_GNUC_END_IGNORE_DEPRECATIONS

// An application indicator with the stand-in icon above.
GType holvanta_indicator_type() {
  static const GType type = g_type_register_static_simple(
      APP_INDICATOR_TYPE, "HolvantaIndicator", sizeof(AppIndicatorClass),
      [](gpointer klass, gpointer) {
        auto* indicator_class = static_cast<AppIndicatorClass*>(klass);
        indicator_class->fallback = stand_in_icon;
        indicator_class->unfallback = drop_stand_in_icon;
      },
      sizeof(AppIndicator), nullptr, GTypeFlags(0));
  return type;
}

}  // namespace

void GtkShell::release_tray_menu() {
  if (!tray_menu_) return;
  gtk_widget_destroy(tray_menu_);
  g_object_unref(tray_menu_);
  tray_menu_ = nullptr;
}

void GtkShell::tray_item_chosen(const std::string& id) {
  if (tray_handler_) tray_handler_(id);
}

Status GtkShell::set_tray(const std::string& tooltip, const std::vector<TrayItem>& items) {
  HV_CHECK(require_main_thread());
  if (!indicator_) {
    const std::string icon_name = options_.app_id + "-tray";
    HV_ASSIGN(auto icon, desktop::write_tray_icon(options_.runtime_dir, icon_name, options_.icon_png));
    indicator_ = APP_INDICATOR(g_object_new(holvanta_indicator_type(), "id", options_.app_id.c_str(), "category",
                                            "ApplicationStatus", "icon-name", icon_name.c_str(), "icon-theme-path",
                                            icon.parent_path().c_str(), nullptr));
    if (!indicator_) return fail("the tray icon cannot be created");
    // Said once: without a host the icon silently never appears.
    if (!tray_host_present())
      log::warn(log_target::kShell, "[Shell] no tray host on this desktop: the tray icon does not appear");
  }

  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    GtkWidget* entry =
        item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    if (!item.id.empty())
      g_signal_connect_data(entry, "activate", G_CALLBACK(on_item_activated),
                            new std::pair<GtkShell*, std::string>(this, item.id), free_item_data, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  // Our own hold on the menu: the indicator lets go of the menu it replaces on its own schedule, and
  // the old one must still be ours to destroy.
  g_object_ref_sink(menu);
  app_indicator_set_menu(indicator_, GTK_MENU(menu));
  release_tray_menu();
  tray_menu_ = menu;
  app_indicator_set_title(indicator_, tooltip.c_str());
  retitle_stand_in_icon(indicator_, tooltip.c_str());
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return {};
}

}  // namespace holvanta
