// A browser-like window for the address-field reader: a tool bar with a back button and an entry
// holding an address, above a page area. The entry has the keyboard focus only when asked, as
// while an address is typed; otherwise the back button has it.
//
//   holvanta_address_window <address> [typing]
#include <gtk/gtk.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const bool typing = argc > 2 && std::strcmp(argv[2], "typing") == 0;
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Address window");
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 240);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  GtkWidget* back = gtk_button_new_with_label("Back");
  GtkWidget* address = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(address), argv[1]);
  gtk_box_pack_start(GTK_BOX(bar), back, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), address, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), gtk_label_new("page"), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(typing ? address : back);
  gtk_main();
  return 0;
}
