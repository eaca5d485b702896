// A fresh temporary HOME with its XDG folders for the window tests, and the check that nothing
// was written to the real home instead.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace holvanta::guitest {

namespace fs = std::filesystem;

// Sets HOME and every XDG folder of this process (and so of the processes it starts) inside a
// fresh temporary folder, removed again at the end.
struct TempHome {
  fs::path root;
  TempHome() {
    std::string tmpl = (fs::temp_directory_path() / "holvanta-gui-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    for (const char* d : {"home", "config", "data", "cache", "state", "run"}) fs::create_directories(root / d);
    fs::permissions(root / "run", fs::perms::owner_all);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  }
  // Where the program under test keeps its store and its logs below this home.
  fs::path program_data() const { return root / "data/com.quarnivel.holvanta"; }
  fs::path program_logs() const { return root / "state/com.quarnivel.holvanta/logs"; }
  // The private desktop hides the machine's data folders; a program run on it needs its own store
  // back and the MIME data its images are read with, but no desktop entries, so that applications
  // are known by their executables on any machine. Call after the desktop is up.
  void restore_program_data() const {
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    fs::create_directories(root / "shared");
    fs::create_directory_symlink("/usr/share/mime", root / "shared/mime");
    setenv("XDG_DATA_DIRS", (root / "shared").c_str(), 1);
  }
  ~TempHome() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Paths of the real home that the agent or its web view would write to if it ignored the XDG
// folders; each must be untouched after `since`.
inline std::vector<fs::path> written_outside(const fs::path& real_home, fs::file_time_type since) {
  std::vector<fs::path> out;
  const std::vector<fs::path> candidates = {
      ".local/share/com.quarnivel.holvanta", ".local/state/com.quarnivel.holvanta", ".cache/com.quarnivel.holvanta",
      ".config/autostart/com.quarnivel.holvanta.desktop", ".local/share/webkitgtk", ".cache/webkitgtk",
      // WebKit's own defaults are named after the program.
      ".local/share/holvanta", ".cache/holvanta", ".local/share/holvanta_shell_harness", ".cache/holvanta_shell_harness",
      ".local/share/holvanta_program_under_test", ".cache/holvanta_program_under_test"};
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
