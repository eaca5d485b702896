#include "platform/linux/desktop_entry.hpp"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/linux/proc_parse.hpp"

namespace holvanta {
namespace fs = std::filesystem;
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The string escapes of the format: \s \n \t \r \\.
std::string unescape_value(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out.push_back(v[i]);
      continue;
    }
    char c = v[++i];
    switch (c) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      default: out.push_back(c); break;
    }
  }
  return out;
}

// Splits an Exec line into words, honouring double quotes and backslash escapes inside them.
std::vector<std::string> exec_words(std::string_view exec) {
  std::vector<std::string> words;
  std::string cur;
  bool quoted = false, have = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size()) {
        cur.push_back(exec[++i]);
      } else if (c == '"') {
        quoted = false;
      } else {
        cur.push_back(c);
      }
    } else if (c == '"') {
      quoted = have = true;
    } else if (c == ' ' || c == '\t') {
      if (have) words.push_back(std::move(cur));
      cur.clear();
      have = false;
    } else {
      cur.push_back(c);
      have = true;
    }
  }
  if (have) words.push_back(std::move(cur));
  return words;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::vector<std::string> search_path() {
  std::string dirs = env("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::vector<std::string> out;
  for (size_t start = 0; start <= dirs.size();) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    if (colon > start) out.push_back(dirs.substr(start, colon - start));
    start = colon + 1;
  }
  return out;
}

std::string real_path(const std::string& p) {
  char buf[PATH_MAX];
  return ::realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

// The folders whose programs a wrapper script runs: its own folder, and the absolute folders its
// text names, as long as they are neither folders of PATH (whose other programs it does not run)
// nor folders near the root (a folder of the system's own, shared by unrelated programs).
std::vector<std::string> wrapper_folders(const std::string& script, const std::set<std::string>& path_dirs) {
  std::ifstream in(script, std::ios::binary);
  char magic[2] = {};
  if (!in.read(magic, 2) || magic[0] != '#' || magic[1] != '!') return {};
  std::string text(64 * 1024, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  text.erase(0, text.find('\n'));  // the interpreter line names the interpreter, not the program
  auto usable = [&](const std::string& dir) {
    return !dir.empty() && !path_dirs.contains(dir) && std::count(dir.begin(), dir.end(), '/') >= 3;
  };
  std::vector<std::string> out;
  const std::string own = fs::path(script).parent_path().string();
  if (usable(own)) out.push_back(own);
  auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '_' || c == '-' || c == '+';
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '/' || (i > 0 && word(text[i - 1]))) continue;
    size_t end = i;
    while (end < text.size() && word(text[end])) ++end;
    std::error_code ec;
    const std::string token = text.substr(i, end - i);
    i = end;
    if (!fs::is_directory(token, ec)) continue;
    const std::string dir = real_path(token);
    if (usable(dir) && std::find(out.begin(), out.end(), dir) == out.end()) out.push_back(dir);
  }
  return out;
}

}  // namespace

std::string find_program(std::string_view program) {
  if (program.empty()) return {};
  auto runnable = [](const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
  };
  if (program.find('/') != std::string_view::npos) return runnable(std::string(program)) ? std::string(program) : "";
  for (const auto& dir : search_path()) {
    std::string candidate = dir + "/" + std::string(program);
    if (runnable(candidate)) return candidate;
  }
  return {};
}

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text, const std::vector<std::string>& locales) {
  bool in_group = false, seen_group = false;
  DesktopEntry e;
  size_t best_name_rank = SIZE_MAX;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    std::string_view line = trim(text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos));
    pos = eol == std::string_view::npos ? text.size() + 1 : eol + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_group = line == "[Desktop Entry]";
      seen_group = seen_group || in_group;
      continue;
    }
    if (!in_group) continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq));
    std::string value = unescape_value(trim(line.substr(eq + 1)));
    if (key == "Name") {
      if (best_name_rank == SIZE_MAX) e.name = value;
      if (best_name_rank == SIZE_MAX) best_name_rank = locales.size();
    } else if (key.starts_with("Name[") && key.ends_with("]")) {
      std::string_view loc = key.substr(5, key.size() - 6);
      for (size_t i = 0; i < locales.size() && i < best_name_rank; ++i) {
        if (locales[i] == loc) {
          e.name = value;
          best_name_rank = i;
          break;
        }
      }
    } else if (key == "Exec") {
      e.exec = value;
    } else if (key == "Icon") {
      e.icon = value;
    } else if (key == "StartupWMClass") {
      e.startup_wm_class = value;
    } else if (key == "Type") {
      e.type = value;
    } else if (key == "NoDisplay") {
      e.no_display = value == "true";
    } else if (key == "Hidden") {
      e.hidden = value == "true";
    }
  }
  if (!seen_group) return std::nullopt;
  return e;
}

std::string exec_program(std::string_view exec) {
  auto words = exec_words(exec);
  std::vector<std::string> argv;
  for (auto& w : words) {
    if (w.size() == 2 && w[0] == '%') continue;  // field codes (%f, %U, ...)
    argv.push_back(std::move(w));
  }
  if (argv.empty()) return {};
  auto prog = procfs::program_name(argv[0], argv, "");
  return prog.path;
}

std::vector<std::string> message_locales() {
  std::optional<std::string> value = env("LC_ALL");
  if (!value) value = env("LC_MESSAGES");
  if (!value) value = env("LANG");
  if (!value || *value == "C" || *value == "POSIX") return {};
  std::string v = *value;
  std::string modifier;
  if (auto at = v.find('@'); at != std::string::npos) {
    modifier = v.substr(at);
    v.resize(at);
  }
  if (auto dot = v.find('.'); dot != std::string::npos) v.resize(dot);
  std::string lang = v.substr(0, v.find('_'));
  std::vector<std::string> out;
  auto add = [&](const std::string& s) {
    if (!s.empty() && (out.empty() || out.back() != s)) out.push_back(s);
  };
  if (!modifier.empty()) add(v + modifier);
  add(v);
  if (!modifier.empty()) add(lang + modifier);
  add(lang);
  return out;
}

std::vector<fs::path> applications_dirs() {
  std::vector<fs::path> out;
  if (auto data_home = env("XDG_DATA_HOME")) {
    out.push_back(fs::path(*data_home) / "applications");
  } else if (auto home = env("HOME")) {
    out.push_back(fs::path(*home) / ".local/share/applications");
  }
  std::string dirs = env("XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share");
  for (size_t start = 0; start <= dirs.size();) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    if (colon > start) out.push_back(fs::path(dirs.substr(start, colon - start)) / "applications");
    start = colon + 1;
  }
  return out;
}

std::shared_ptr<const DesktopIndex::Snapshot> DesktopIndex::build(const std::vector<fs::path>& dirs) {
  auto snap = std::make_shared<Snapshot>();
  snap->dirs = dirs;
  const auto locales = message_locales();
  std::set<std::string> path_dirs;
  for (const auto& d : search_path()) {
    path_dirs.insert(d);
    if (auto real = real_path(d); !real.empty()) path_dirs.insert(real);
  }
  std::map<std::string, bool> seen;  // id -> already decided by a folder of higher precedence
  for (const auto& dir : dirs) {
    std::error_code ec;
    auto stamp = fs::last_write_time(dir, ec);
    snap->stamps.push_back(ec ? fs::file_time_type{} : stamp);
    if (ec) continue;
    if (stamp > fs::file_time_type::clock::now() - std::chrono::seconds(2)) snap->racy = true;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (it.depth() > 3) it.disable_recursion_pending();
      const fs::path& p = it->path();
      if (p.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
      std::string rel = fs::relative(p, dir, ec).string();
      if (ec) continue;
      rel.resize(rel.size() - 8);
      // A window class may name only the file itself ("konsole" for kde/konsole.desktop).
      const std::string stem = rel.substr(rel.rfind('/') + 1);
      for (char& c : rel) {
        if (c == '/') c = '-';
      }
      if (seen.contains(rel)) continue;
      seen[rel] = true;
      auto entry = parse_desktop_entry(read_file(p), locales);
      if (!entry || entry->hidden) continue;
      entry->id = rel;
      entry->file = p;
      if (!entry->startup_wm_class.empty()) snap->by_wm_class.emplace(lower_ascii(entry->startup_wm_class), rel);
      snap->by_lower_id.emplace(lower_ascii(rel), rel);
      if (stem != rel) snap->by_lower_id.emplace(lower_ascii(stem), rel);
      if (auto dot = stem.rfind('.'); dot != std::string::npos)
        snap->by_lower_id.emplace(lower_ascii(stem.substr(dot + 1)), rel);
      snap->order.push_back(rel);
      if (const std::string program = real_path(find_program(exec_program(entry->exec))); !program.empty()) {
        snap->by_program[program].push_back(rel);
        for (const auto& folder : wrapper_folders(program, path_dirs)) snap->by_program_dir[folder].push_back(rel);
      }
      snap->by_id.emplace(rel, std::move(*entry));
    }
  }
  return snap;
}

std::shared_ptr<const DesktopIndex::Snapshot> DesktopIndex::current() {
  auto dirs = applications_dirs();
  std::vector<fs::file_time_type> stamps;
  for (const auto& d : dirs) {
    std::error_code ec;
    auto t = fs::last_write_time(d, ec);
    stamps.push_back(ec ? fs::file_time_type{} : t);
  }
  std::lock_guard lock(mu_);
  if (!snapshot_ || snapshot_->racy || snapshot_->dirs != dirs || snapshot_->stamps != stamps) snapshot_ = build(dirs);
  return snapshot_;
}

std::optional<DesktopEntry> DesktopIndex::find(const std::string& id) {
  auto snap = current();
  auto it = snap->by_id.find(id);
  if (it == snap->by_id.end()) return std::nullopt;
  return it->second;
}

std::optional<DesktopEntry> DesktopIndex::find_by_window_class(const std::string& wm_class) {
  if (wm_class.empty()) return std::nullopt;
  auto snap = current();
  const std::string key = lower_ascii(wm_class);
  if (auto it = snap->by_wm_class.find(key); it != snap->by_wm_class.end()) return snap->by_id.at(it->second);
  if (auto it = snap->by_lower_id.find(key); it != snap->by_lower_id.end()) return snap->by_id.at(it->second);
  return std::nullopt;
}

std::vector<std::string> DesktopIndex::ids_for_program(const std::string& canonical_path) {
  if (canonical_path.empty()) return {};
  auto snap = current();
  std::vector<std::string> out;
  if (auto it = snap->by_program.find(canonical_path); it != snap->by_program.end()) out = it->second;
  const std::string folder = fs::path(canonical_path).parent_path().string();
  if (auto it = snap->by_program_dir.find(folder); it != snap->by_program_dir.end()) {
    for (const auto& id : it->second) {
      if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
  }
  return out;
}

std::vector<DesktopEntry> DesktopIndex::all() {
  auto snap = current();
  std::vector<DesktopEntry> out;
  for (const auto& id : snap->order) out.push_back(snap->by_id.at(id));
  return out;
}

}  // namespace holvanta
