// The environment the agent starts in is chosen by whoever starts it, and the child can start it.
// Some variables would hand the child the agent itself, and are never kept:
//
// - loader variables (LD_PRELOAD, LD_AUDIT, LD_LIBRARY_PATH): the dynamic loader has run the code
//   they name before main, so the program starts again without them (through /proc/self/exe,
//   with its arguments and the rest of its environment);
// - inspectors: the toolkit's (GTK_DEBUG, whose "interactive" opens it over the window, with the
//   web view's settings in reach) and the web engine's remote inspector (WEBKIT_INSPECTOR_SERVER,
//   WEBKIT_INSPECTOR_HTTP_SERVER), unless `keep_inspector` (a build driven by WebDriver);
// - code the toolkit, GIO, the image loaders or the media framework load from where a variable
//   points: GTK_MODULES, GTK3_MODULES, GTK_PATH, GTK_EXE_PREFIX, GTK_IM_MODULE_FILE,
//   GDK_PIXBUF_MODULE_FILE, GDK_PIXBUF_MODULEDIR, GIO_EXTRA_MODULES, GIO_MODULE_DIR and
//   GStreamer's plugin paths and scanner. Input methods keep working: GTK_IM_MODULE, which only
//   chooses among the modules the system installed, stays; so does accessibility, which GTK 3
//   carries without a module;
// - TZ: a day is a date in the system's own time zone (/etc/localtime), not the one a start chose.
//
// Whenever one of them is set the program starts again without them, so that nothing read them
// before main and the kernel's record of the environment (/proc/PID/environ) holds none. The new
// start carries a mark naming what was removed; a start that finds the mark never starts again. A
// mark found together with a loader variable means the restart could not shed it (or someone set
// the mark): code was loaded into the agent, and the start is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace holvanta::desktop {

// Whether the agent never keeps `name` in its environment.
bool removed_at_start(std::string_view name, bool keep_inspector);
// Whether `name` makes the dynamic loader load code before main.
bool loader_variable(std::string_view name);

enum class StartStep {
  Run,      // nothing (more) to remove: go on in this process
  Restart,  // start again with `environment`
  Refuse,   // after a restart a loader variable is still set: do not run
};

struct StartPlan {
  StartStep step = StartStep::Run;
  std::vector<std::string> environment;  // "NAME=value" entries for the new start (Restart)
  std::vector<std::string> removed;      // names removed, by this start or the one before it
  bool restarted = false;                // this start is the restart
};

// What to do with the environment `env` ("NAME=value" entries) of a start.
StartPlan plan_start(const std::vector<std::string>& env, bool keep_inspector);

struct StartEnvironment {
  std::vector<std::string> removed;
  bool restarted = false;
  bool refused = false;       // a loader variable survived the restart
  std::string restart_error;  // the restart failed: the variables are removed from this process only
};

// Applies `plan_start` to this process: starts /proc/self/exe again with `argv` when the plan says
// so (and returns only when that fails), else removes the variables and the mark from this
// process's environment and resets the time zone from the system's. First thing in main, before any
// thread exists and before anything reads the environment.
StartEnvironment clean_start_environment(char** argv, bool keep_inspector);

}  // namespace holvanta::desktop
