#include "shell/desktop/engine_environment.hpp"

#include <gtest/gtest.h>

#include <map>

namespace holvanta::desktop {
namespace {

paths::EnvLookup variables_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

std::map<std::string, std::string> as_map(const std::vector<EnvSetting>& settings) {
  std::map<std::string, std::string> out;
  for (const auto& s : settings) out[s.name] = s.value;
  return out;
}

TEST(EngineEnvironment, GlIsSwitchedOffOnlyOnASoftwareRendererAndTheUsersChoiceStands) {
  struct Case {
    const char* name;
    bool software_gl;
    std::map<std::string, std::string> env;
    std::map<std::string, std::string> added;
  } cases[] = {
      {"a GPU", false, {}, {{"JSC_useDFGJIT", "0"}}},
      {"software GL", true, {}, {{"JSC_useDFGJIT", "0"}, {"GDK_GL", "disable"}}},
      {"the user's own choices", true, {{"JSC_useDFGJIT", "1"}, {"GDK_GL", "always"}}, {}},
      {"an empty value is a choice too", true, {{"GDK_GL", ""}}, {{"JSC_useDFGJIT", "0"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(as_map(engine_variables(c.software_gl, variables_of(c.env))), c.added) << c.name;
}

// A program opened for the user loses only what this module would have set.
TEST(EngineEnvironment, InEffectNamesOnlyTheValuesThisModuleSets) {
  EXPECT_EQ(engine_variables_in_effect(variables_of({{"JSC_useDFGJIT", "0"}, {"GDK_GL", "disable"}})),
            (std::vector<std::string>{"JSC_useDFGJIT", "GDK_GL"}));
  EXPECT_EQ(engine_variables_in_effect(variables_of({{"JSC_useDFGJIT", "1"}, {"GDK_GL", "always"}, {"HOME", "/h"}})),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace holvanta::desktop
