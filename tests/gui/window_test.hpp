// The start every window test of the whole program makes: the path of the program under test (the
// test's one argument), then, in this order and as the test asks, a fresh home, a private desktop
// that shows that home's store, and a watch on the display the program's windows go to.
#pragma once

#include <optional>
#include <string>

#include "gui/desktop_world.hpp"
#include "temp_home.hpp"
#include "x11_support.hpp"

namespace holvanta::guitest {

struct WindowTestParts {
  bool home = true;
  // A private desktop of the test's own (desktop_world.hpp); else the display the test runs under.
  bool desktop = false;
  bool display = true;
  int desktop_width = 1024;  // the private desktop's screen
  int desktop_height = 768;
};

class WindowTest {
 public:
  // Prints the usage line when the path is missing, and a FAIL line when a part does not come up.
  WindowTest(int argc, char** argv, WindowTestParts parts = {});
  WindowTest(const WindowTest&) = delete;
  WindowTest& operator=(const WindowTest&) = delete;

  // 0 when every part came up, else the status main returns: 2 without the path, 1 for a part.
  int failed() const { return failed_; }

  std::string program;
  // Those asked for; they go in the reverse order.
  std::optional<TempHome> temp;
  std::optional<PrivateDesktop> desktop;
  std::optional<DisplayWatch> display;

 private:
  int failed_ = 0;
};

}  // namespace holvanta::guitest
