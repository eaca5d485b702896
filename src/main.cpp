#include <cstdlib>
#include <string_view>

#include "app/run.hpp"
#ifdef HOLVANTA_AUTOMATION
#include "app/automation_run.hpp"
#else
#include "app/product_run.hpp"
#endif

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

int main(int argc, char** argv) {
  holvanta::set_engine_environment();
#ifdef HOLVANTA_AUTOMATION
  // WebDriver starts this build with "--automation" and hands it the inspector address.
  const bool driven = argc > 1 && std::string_view(argv[1]) == "--automation";
  if (!driven) remove_inspector_variables();
  return holvanta::run(holvanta::automation_run_options(driven));
#else
  (void)argc;
  (void)argv;
  remove_inspector_variables();
  return holvanta::run(holvanta::product_run_options());
#endif
}
