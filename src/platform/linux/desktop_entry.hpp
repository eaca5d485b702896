// XDG desktop entries: the parser (pure) and the index of the entries installed for this user.
//
// `parse_desktop_entry` reads the "[Desktop Entry]" group of one file's text. `DesktopIndex` holds
// every entry of the applications folders under $XDG_DATA_HOME and $XDG_DATA_DIRS (earlier folders
// win for the same id; a Hidden entry hides the id), rebuilt when one of those folders changes,
// with the program each entry starts, so that a running program can be matched to the entries
// that really start it.
// Desktop entry ids follow the XDG rule: the path under "applications/" with '/' turned into '-',
// without ".desktop".
//
// Thread safety: `DesktopIndex` may be used from any thread; the parser is a pure function.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace holvanta {

struct DesktopEntry {
  std::string id;    // without ".desktop"
  std::string name;  // Name, localised for `locale` when the file has it
  std::string exec;
  std::string icon;
  std::string startup_wm_class;
  std::string type;
  bool no_display = false;
  bool hidden = false;
  std::filesystem::path file;
};

// The entry's fields; none when the text has no "[Desktop Entry]" group. `locales` lists the
// message locales to prefer for Name, most specific first (e.g. "pt_BR", "pt").
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text, const std::vector<std::string>& locales = {});

// The program an Exec line starts: its first word, unquoted, with `env VAR=x` and field codes
// skipped; for an interpreter the script. Empty when there is none.
std::string exec_program(std::string_view exec);

// The program as a path: a name without '/' is looked up on PATH (the system's default path when
// PATH is unset); a path must name an executable file. Empty when it cannot be found.
std::string find_program(std::string_view program);

// The message locales to prefer from LC_ALL / LC_MESSAGES / LANG ("de_DE.UTF-8@euro" gives
// "de_DE@euro", "de_DE", "de@euro", "de").
std::vector<std::string> message_locales();

// The applications folders in order of precedence: $XDG_DATA_HOME (default ~/.local/share) then
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share), each with "/applications".
std::vector<std::filesystem::path> applications_dirs();

class DesktopIndex {
 public:
  // The entry with this id, when one is installed and not Hidden.
  std::optional<DesktopEntry> find(const std::string& id);
  // The entry a window class names: by StartupWMClass, else by an id equal to the class (both
  // without regard to ASCII case, also matching the last dot-separated part of an id).
  std::optional<DesktopEntry> find_by_window_class(const std::string& wm_class);
  // Every visible entry in order of precedence.
  std::vector<DesktopEntry> all();
  // The ids of the entries that start this program (a canonical path: links resolved), in order of
  // precedence: first those whose Exec program is this very file, then those whose Exec program
  // is a wrapper script that runs programs of the program's own folder (the script's folder when
  // it is no folder of PATH, or a folder the script names, as a LIBDIR). An entry whose program
  // cannot be found starts nothing.
  std::vector<std::string> ids_for_program(const std::string& canonical_path);

 private:
  struct Snapshot {
    std::vector<std::filesystem::path> dirs;
    std::vector<std::filesystem::file_time_type> stamps;
    // A folder changed so recently that a second change could keep its time (file systems stamp
    // with a coarse clock): the next look reads the folders again.
    bool racy = false;
    std::map<std::string, DesktopEntry> by_id;                       // only entries that are not Hidden
    std::map<std::string, std::string> by_wm_class;                  // lower-cased class -> id
    std::map<std::string, std::string> by_lower_id;                  // lower-cased id and id tail -> id
    std::vector<std::string> order;                                  // ids in order of precedence
    std::map<std::string, std::vector<std::string>> by_program;      // canonical Exec program -> ids
    std::map<std::string, std::vector<std::string>> by_program_dir;  // a wrapper's program folder -> ids
  };
  std::shared_ptr<const Snapshot> current();
  static std::shared_ptr<const Snapshot> build(const std::vector<std::filesystem::path>& dirs);

  std::mutex mu_;
  std::shared_ptr<const Snapshot> snapshot_;  // guarded by mu_
};

}  // namespace holvanta
