// A fresh temporary HOME with its XDG folders for the window tests, and the check that nothing
// was written to the real home instead.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"

namespace holvanta::guitest {

namespace fs = std::filesystem;

// Sets HOME and every XDG folder of this process (and so of the processes it starts) inside a
// fresh temporary folder; the variables come back and the folder goes at the end.
struct TempHome {
  testing::ScopedHome scoped{testing::ScopedHome::Xdg::Inside, "holvanta-gui"};
  fs::path root = scoped.root();

  // Where the program under test keeps its store and its logs below this home.
  fs::path program_data() const { return root / "data/com.quarnivel.holvanta"; }
  fs::path program_logs() const { return root / "state/com.quarnivel.holvanta/logs"; }
};

// Paths of the real home that the agent or its web view would write to if it ignored the XDG
// folders; each must be untouched after `since`.
inline std::vector<fs::path> written_outside(const fs::path& real_home, fs::file_time_type since) {
  std::vector<fs::path> out;
  const std::vector<fs::path> candidates = {
      ".local/share/com.quarnivel.holvanta", ".local/state/com.quarnivel.holvanta", ".cache/com.quarnivel.holvanta",
      ".config/autostart/com.quarnivel.holvanta.desktop", ".local/share/webkitgtk", ".cache/webkitgtk",
      // WebKit's own defaults are named after the program.
      ".local/share/holvanta", ".cache/holvanta", ".local/share/holvanta_shell_harness",
      ".cache/holvanta_shell_harness", ".local/share/holvanta_program_under_test",
      ".cache/holvanta_program_under_test"};
  for (const auto& rel : candidates) {
    std::error_code ec;
    const fs::path p = real_home / rel;
    if (!fs::exists(p, ec)) continue;
    if (fs::last_write_time(p, ec) >= since) out.push_back(p);
    if (fs::is_directory(p, ec))
      for (const auto& e : fs::recursive_directory_iterator(p, ec))
        if (fs::last_write_time(e.path(), ec) >= since) out.push_back(e.path());
  }
  return out;
}

}  // namespace holvanta::guitest
