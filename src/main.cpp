#include <cstdlib>

#include "app/run.hpp"

namespace {

// WebKit opens its remote-inspector socket whenever one of these is set, and whoever reaches that
// socket runs script in our pages with the native bridge at hand. They go before anything else can
// read them (and before any thread exists, which unsetenv needs). A build made for driving the
// window in tests may keep them, in its own mode, here and nowhere else.
void remove_inspector_variables() {
  unsetenv("WEBKIT_INSPECTOR_SERVER");
  unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

}  // namespace

int main() {
  remove_inspector_variables();
  return holvanta::run();
}
