#include "shell/desktop/gl_renderer.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace holvanta::desktop {

bool software_gl_only(const GlFacts& facts) {
  if (const auto& v = facts.libgl_always_software; v && !v->empty() && *v != "0" && *v != "false") return true;
  if (const auto& d = facts.gallium_driver; d && (*d == "llvmpipe" || *d == "softpipe" || *d == "swrast")) return true;
  const auto renders = [](const std::string& driver) { return driver != "vgem" && driver != "vkms"; };
  return std::none_of(facts.render_node_drivers.begin(), facts.render_node_drivers.end(), renders);
}

GlFacts read_gl_facts() {
  GlFacts facts;
  if (const char* v = std::getenv("LIBGL_ALWAYS_SOFTWARE")) facts.libgl_always_software = v;
  if (const char* v = std::getenv("GALLIUM_DRIVER")) facts.gallium_driver = v;
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/sys/class/drm", ec)) {
    if (!entry.path().filename().string().starts_with("renderD")) continue;
    const fs::path driver = fs::read_symlink(entry.path() / "device/driver", ec);
    facts.render_node_drivers.push_back(ec ? std::string() : driver.filename().string());
  }
  return facts;
}

}  // namespace holvanta::desktop
