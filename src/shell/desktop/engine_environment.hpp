// The web engine's environment: variables set once at start, before any thread exists (setenv is
// not safe once threads run), for this process and the engine's helper processes, which inherit it.
//
// - JavaScriptCore keeps its baseline JIT but not its optimising tiers (JSC_useDFGJIT=0). The
//   pages are one local application whose script wakes about once a second; measured with the
//   child's home on screen, the optimising tiers' code and data cost the web process about 10 MB
//   and saved it no processor, while the interpreter alone (no JIT at all) saved 25 MB but cost
//   it a quarter of a percent of a core more.
// - Where GL renders in software only (gl_renderer.hpp) the shell never composites and this
//   process draws no GL, yet GTK probes GLX when it opens the display and the engine opens EGL
//   displays while its context is made: each probe loads Mesa and LLVM, which stay mapped and
//   touched for the life of the process. GTK's GL is switched off (GDK_GL=disable), and
//   `keep_egl_drivers_out` empties this process's list of EGL drivers before the engine asks.
//
// A variable already set (by the user, or by the agent that restarted this one) is left as it is.
// Programs the agent opens for the user (a link in the default browser) get none of this:
// `engine_variables_in_effect` names what to remove from their environment.
#pragma once

#include <string>
#include <vector>

#include "util/paths.hpp"

namespace holvanta::desktop {

struct EnvSetting {
  std::string name;
  std::string value;
};

// What the engine's environment adds to `env` on a machine with or without a GPU.
std::vector<EnvSetting> engine_variables(bool software_gl, const paths::EnvLookup& env);

// The names among the engine's variables that `env` holds with the value this module sets.
std::vector<std::string> engine_variables_in_effect(const paths::EnvLookup& env);

// Loads EGL's list of drivers now, with none in it, so that no EGL call of this process loads a
// driver; the variable that hides them is put back at once, and processes started later (the
// web process, which cannot start without EGL) find their drivers. Does nothing when the user
// chose EGL's drivers. Call before any thread exists and before anything in this process uses EGL.
void keep_egl_drivers_out();

// Sets `engine_variables` in this process (and so for every helper it starts) and, on a software
// renderer, keeps EGL's drivers out of it. Call once, first thing in main.
void set_engine_environment(bool software_gl);

}  // namespace holvanta::desktop
