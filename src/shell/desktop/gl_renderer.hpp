// Whether the machine draws GL in software only (Mesa's llvmpipe and the like), decided without a
// GL context: a probe would load the GL stack and cost start-up the time it means to save.
//
// WebKit composites a page with GL; on a software renderer every frame is then painted and
// uploaded whole by the processor, which costs far more than painting the changed part without
// compositing. Where this answers true the shell never composites (on demand, the child's home
// stayed composited all the time) and keeps WebKit's default where a GPU renders.
//
// Software only: LIBGL_ALWAYS_SOFTWARE asks for it (any value but empty, "0" or "false"),
// GALLIUM_DRIVER names a software driver, there is no DRM render node, or every render node
// belongs to a virtual driver that renders nothing itself (vgem, vkms).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace holvanta::desktop {

struct GlFacts {
  std::optional<std::string> libgl_always_software;  // LIBGL_ALWAYS_SOFTWARE
  std::optional<std::string> gallium_driver;         // GALLIUM_DRIVER
  std::vector<std::string> render_node_drivers;      // the kernel driver of each render node; "" unknown
};

bool software_gl_only(const GlFacts& facts);

// From the environment and /sys/class/drm.
GlFacts read_gl_facts();

}  // namespace holvanta::desktop
