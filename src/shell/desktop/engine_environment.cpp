#include "shell/desktop/engine_environment.hpp"

#include <dlfcn.h>

#include <cstdlib>

namespace holvanta::desktop {
namespace {

struct Variable {
  const char* name;
  const char* value;
  bool software_gl_only;
};

constexpr Variable kVariables[] = {
    {"JSC_useDFGJIT", "0", false},
    {"GDK_GL", "disable", true},
};

// GLVND reads these once, when the first EGL call of the process loads its drivers.
constexpr const char* kEglDriverFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";
constexpr const char* kEglDriverDirs = "__EGL_VENDOR_LIBRARY_DIRS";

// EGL_NO_DISPLAY is a null pointer; EGL_EXTENSIONS names the client extensions string.
using QueryString = const char* (*)(void* display, int name);
constexpr int kEglExtensions = 0x3055;

}  // namespace

std::vector<EnvSetting> engine_variables(bool software_gl, const paths::EnvLookup& env) {
  std::vector<EnvSetting> out;
  for (const auto& v : kVariables) {
    if (v.software_gl_only && !software_gl) continue;
    if (env(v.name)) continue;
    out.push_back({v.name, v.value});
  }
  return out;
}

std::vector<std::string> engine_variables_in_effect(const paths::EnvLookup& env) {
  std::vector<std::string> out;
  for (const auto& v : kVariables)
    if (env(v.name) == v.value) out.emplace_back(v.name);
  return out;
}

void keep_egl_drivers_out() {
  if (std::getenv(kEglDriverFiles) || std::getenv(kEglDriverDirs)) return;
  // The engine links EGL, so it is already loaded; without it there is nothing to keep out.
  void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  if (!egl) return;
  if (auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"))) {
    setenv(kEglDriverFiles, "", 1);
    (void)query(nullptr, kEglExtensions);  // the client extensions: loads the (empty) list of drivers
    unsetenv(kEglDriverFiles);
  }
  dlclose(egl);
}

void set_engine_environment(bool software_gl) {
  for (const auto& s : engine_variables(software_gl, paths::process_env())) setenv(s.name.c_str(), s.value.c_str(), 0);
  if (software_gl) keep_egl_drivers_out();
}

}  // namespace holvanta::desktop
