#include <stdlib.h>
#include <time.h>

#include <string_view>
#include <utility>

#include "app/run.hpp"
#ifdef HOLVANTA_AUTOMATION
#include "app/automation_run.hpp"
#else
#include "app/product_run.hpp"
#endif

int main(int argc, char** argv) {
#ifdef HOLVANTA_AUTOMATION
  // WebDriver starts this build with "--automation" and hands it the web engine's inspector address,
  // which only then stays.
  const bool driven = argc > 1 && std::string_view(argv[1]) == "--automation";
#else
  (void)argc;
  const bool driven = false;
#endif
  holvanta::StartNotes start = holvanta::prepare_process(argv, driven);
#ifdef HOLVANTA_TEST_ZONE_VARIABLE
  // A test build takes the zone the test puts in the place of the system's.
  if (const char* zone = getenv(HOLVANTA_TEST_ZONE_VARIABLE)) {
    setenv("TZ", zone, 1);
    unsetenv(HOLVANTA_TEST_ZONE_VARIABLE);
    tzset();
  }
#endif
#ifdef HOLVANTA_AUTOMATION
  holvanta::RunOptions options = holvanta::automation_run_options(driven);
#else
  holvanta::RunOptions options = holvanta::product_run_options();
#endif
  options.start = std::move(start);
  return holvanta::run(std::move(options));
}
