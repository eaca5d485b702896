#include "shell/desktop/gl_renderer.hpp"

#include <gtest/gtest.h>

namespace holvanta::desktop {
namespace {

TEST(GlRenderer, SoftwareOnlyWithoutARenderingNodeOrWhenAskedFor) {
  struct Case {
    const char* name;
    GlFacts facts;
    bool software;
  } cases[] = {
      {"a GPU's render node", {std::nullopt, std::nullopt, {"amdgpu"}}, false},
      {"no render node", {std::nullopt, std::nullopt, {}}, true},
      {"only a virtual node", {std::nullopt, std::nullopt, {"vgem"}}, true},
      {"a virtual node beside a GPU", {std::nullopt, std::nullopt, {"vgem", "i915"}}, false},
      {"a node whose driver is unknown", {std::nullopt, std::nullopt, {""}}, false},
      {"software asked for", {"1", std::nullopt, {"i915"}}, true},
      {"software switched off again", {"0", std::nullopt, {"i915"}}, false},
      {"a software gallium driver", {std::nullopt, "llvmpipe", {"i915"}}, true},
      {"a hardware gallium driver", {std::nullopt, "radeonsi", {"amdgpu"}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(software_gl_only(c.facts), c.software) << c.name;
}

}  // namespace
}  // namespace holvanta::desktop
