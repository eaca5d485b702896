#include "window_test.hpp"

#include "process_support.hpp"

namespace holvanta::guitest {

WindowTest::WindowTest(int argc, char** argv, WindowTestParts parts) {
  const auto path = path_under_test(argc, argv, "<program>");
  if (!path) {
    failed_ = 2;
    return;
  }
  program = *path;
  if (parts.home) temp.emplace();
  if (parts.desktop) {
    desktop.emplace(parts.desktop_width, parts.desktop_height);
    if (!came_up(*desktop)) {
      failed_ = 1;
      return;
    }
    if (temp) desktop->show_program_data(temp->root);
  }
  if (parts.display) {
    display.emplace();
    if (!came_up(*display)) failed_ = 1;
  }
}

}  // namespace holvanta::guitest
