// Scoped changes to this process's environment, its time zone and its home folder for one test.
//
// `ScopedEnv` gives every variable it touched back the value it had before its first change (or
// leaves it unset again) when it goes, whatever happened in between, also when the test failed or
// threw. `ScopedTz` and `ScopedHome` are built on it. The environment is process-wide: use these on
// the test's own thread, with no other thread of the test reading the environment meanwhile.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace holvanta::testing {

class ScopedEnv {
 public:
  using Change = std::pair<std::string, std::optional<std::string>>;  // nullopt: unset

  ScopedEnv() = default;
  ScopedEnv(std::initializer_list<Change> changes) {
    for (const auto& [name, value] : changes) {
      if (value)
        set(name, *value);
      else
        unset(name);
    }
  }
  ~ScopedEnv() { restore(); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  ScopedEnv& set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
    return *this;
  }
  ScopedEnv& unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
    return *this;
  }

  // Puts back what was there before the first change; later changes start a new scope.
  void restore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
    saved_.clear();
  }

 private:
  void remember(const std::string& name) {
    for (const auto& s : saved_) {
      if (s.first == name) return;
    }
    const char* old = ::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }

  std::vector<Change> saved_;
};

// The process's local time zone for one test.
class ScopedTz {
 public:
  explicit ScopedTz(const std::string& tz) {
    env_.set("TZ", tz);
    ::tzset();
  }
  ~ScopedTz() {
    env_.restore();
    ::tzset();
  }
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  ScopedEnv env_;
};

// HOME in a fresh temporary folder, removed at the end. `Xdg::Inside` also points every XDG base
// folder (config, data, cache, state, runtime) at a folder of its own beside it; `Xdg::Unset` unsets
// the XDG home variables, so that what derives from HOME alone is what the test sees.
class ScopedHome {
 public:
  enum class Xdg { Inside, Unset };

  explicit ScopedHome(Xdg xdg = Xdg::Inside, const std::string& prefix = "holvanta-home") : tmp_(prefix) {
    const std::filesystem::path& r = tmp_.path();
    std::filesystem::create_directories(r / "home");
    env_.set("HOME", (r / "home").string());
    if (xdg == Xdg::Unset) {
      for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) env_.unset(var);
      return;
    }
    for (const auto& [var, dir] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                   std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_STATE_HOME", "state"},
                                   std::pair{"XDG_RUNTIME_DIR", "run"}}) {
      std::filesystem::create_directories(r / dir);
      env_.set(var, (r / dir).string());
    }
    std::filesystem::permissions(r / "run", std::filesystem::perms::owner_all);
  }

  const std::filesystem::path& root() const { return tmp_.path(); }
  std::filesystem::path home() const { return tmp_.path() / "home"; }
  // Further changes, undone together with the home's.
  ScopedEnv& env() { return env_; }

 private:
  TempDir tmp_;  // outlives env_: the variables are restored before the folder goes
  ScopedEnv env_;
};

}  // namespace holvanta::testing
