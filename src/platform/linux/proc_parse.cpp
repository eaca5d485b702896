#include "platform/linux/proc_parse.hpp"

#include <cctype>
#include <charconv>

namespace holvanta::procfs {
namespace {

template <typename T>
std::optional<T> to_number(std::string_view s) {
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::vector<std::string_view> split_spaces(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\n') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string unescape_unit(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
      unsigned v = 0;
      std::from_chars(s.data() + i + 2, s.data() + i + 4, v, 16);
      out.push_back(static_cast<char>(v));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// "app[-<launcher>]-<id>[-<random>].scope" or "app[-<launcher>]-<id>[@<random>].service".
std::optional<std::string> unit_app_id(std::string_view unit) {
  bool scope = unit.ends_with(".scope");
  if (!scope && !unit.ends_with(".service")) return std::nullopt;
  unit.remove_suffix(scope ? 6 : 8);
  if (!unit.starts_with("app-")) return std::nullopt;
  unit.remove_prefix(4);
  if (!scope) {
    if (auto at = unit.find('@'); at != std::string_view::npos) unit = unit.substr(0, at);
  }
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t dash = unit.find('-', start);
    parts.push_back(unit.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  // A scope's last part is its random suffix (a number or an id without dashes).
  if (scope && parts.size() >= 2) parts.pop_back();
  if (parts.empty() || parts.size() > 2) return std::nullopt;
  std::string id = unescape_unit(parts.back());
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace

std::optional<StatFields> parse_stat(std::string_view text) {
  auto open = text.find('(');
  auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  StatFields f;
  f.comm = std::string(text.substr(open + 1, close - open - 1));
  auto rest = split_spaces(text.substr(close + 1));
  // rest[0] is field 3 (state); field 4 is ppid, field 22 the start time.
  if (rest.size() < 20 || rest[0].size() != 1) return std::nullopt;
  f.state = rest[0][0];
  auto ppid = to_number<int32_t>(rest[1]);
  auto start = to_number<uint64_t>(rest[19]);
  if (!ppid || !start) return std::nullopt;
  f.ppid = *ppid;
  f.start_time = *start;
  return f;
}

std::optional<int32_t> parse_status_uid(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    if (line.starts_with("Uid:")) {
      auto fields = split_spaces(line.substr(4));
      if (fields.empty()) return std::nullopt;
      return to_number<int32_t>(fields[0]);
    }
    if (eol == std::string_view::npos) break;
    pos = eol + 1;
  }
  return std::nullopt;
}

std::vector<std::string> split_nul(std::string_view bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    out.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::optional<std::string> environ_value(std::string_view environ_bytes, std::string_view name) {
  for (const auto& entry : split_nul(environ_bytes)) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

CgroupApp parse_cgroup_app(std::string_view cgroup_text) {
  // Lines are "<hierarchy>:<controllers>:<path>"; the unified hierarchy ("0::") names the units.
  std::string_view path;
  size_t pos = 0;
  while (pos < cgroup_text.size()) {
    size_t eol = cgroup_text.find('\n', pos);
    std::string_view line = cgroup_text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    auto second = line.find(':', line.find(':') + 1);
    if (line.find(':') != std::string_view::npos && second != std::string_view::npos) {
      std::string_view p = line.substr(second + 1);
      if (line.starts_with("0::") || path.empty()) path = p;
    }
    if (eol == std::string_view::npos) break;
    pos = eol + 1;
  }
  // The innermost unit that names an application wins.
  std::vector<std::string_view> units;
  for (size_t start = 0; start < path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) units.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  for (auto it = units.rbegin(); it != units.rend(); ++it) {
    std::string_view unit = *it;
    if (unit.starts_with("app-flatpak-") && unit.ends_with(".scope")) {
      std::string_view rest = unit.substr(12, unit.size() - 12 - 6);
      auto dash = rest.rfind('-');
      if (dash != std::string_view::npos && dash > 0 && all_digits(rest.substr(dash + 1))) {
        return {CgroupApp::Kind::Flatpak, unescape_unit(rest.substr(0, dash))};
      }
    }
    if (unit.starts_with("snap.") && unit.ends_with(".scope")) {
      // snap.<snap>.<app>[-<random>].scope (older: snap.<snap>.<app>.<uuid>.scope)
      std::string_view rest = unit.substr(5, unit.size() - 5 - 6);
      auto dot = rest.find('.');
      if (dot != std::string_view::npos && dot > 0) {
        std::string_view snap = rest.substr(0, dot);
        std::string_view app = rest.substr(dot + 1);
        if (auto d = app.find('.'); d != std::string_view::npos) app = app.substr(0, d);
        if (auto d = app.rfind('-'); d != std::string_view::npos && d > 0) app = app.substr(0, d);
        if (!app.empty()) return {CgroupApp::Kind::Snap, std::string(snap) + "_" + std::string(app)};
      }
    }
    if (auto id = unit_app_id(unit)) return {CgroupApp::Kind::Unit, *id};
  }
  return {};
}

std::string base_name(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool is_interpreter(std::string_view name) {
  static constexpr std::string_view kStems[] = {"python", "perl", "ruby", "node", "nodejs", "bash", "sh",  "dash",
                                                "zsh",    "ksh",  "lua",  "php",  "tclsh",  "wish", "gjs", "env"};
  for (auto stem : kStems) {
    if (!name.starts_with(stem)) continue;
    std::string_view version = name.substr(stem.size());
    bool ok = true;
    for (char c : version) ok = ok && (std::isdigit(static_cast<unsigned char>(c)) || c == '.');
    if (ok) return true;
  }
  return false;
}

namespace {
// Where the script (or `-m` module) of an interpreter's command line stands.
std::optional<size_t> script_index(const std::vector<std::string>& argv) {
  const bool env = !argv.empty() && base_name(argv[0]) == "env";
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "-m") return i + 1 < argv.size() ? std::optional<size_t>(i + 1) : std::nullopt;
    if (arg == "-c" || arg == "-e" || arg == "--eval" || arg == "-") return std::nullopt;
    if (arg == "--") return i + 1 < argv.size() ? std::optional<size_t>(i + 1) : std::nullopt;
    if (arg.starts_with("-")) continue;
    if (env && arg.find('=') != std::string::npos) continue;  // env's VAR=value assignments
    return i;
  }
  return std::nullopt;
}
}  // namespace

ProgramName program_name(std::string_view exe, const std::vector<std::string>& argv, std::string_view comm) {
  std::string path(exe);
  if (path.ends_with(" (deleted)")) path.resize(path.size() - 10);
  if (path.empty() && !argv.empty() && !argv[0].empty()) path = argv[0];
  if (path.empty()) return {std::string(comm), {}};
  // Only the program that really runs says whether it is an interpreter: argv[0] is whatever the
  // starter chose.
  std::string name = base_name(path);
  if (!is_interpreter(name)) return {name, path};
  auto i = script_index(argv);
  if (!i) return {name, path};
  const std::string& script = argv[*i];
  // `env python3 x.py` and the like: the program env runs follows the same rule.
  if (is_interpreter(base_name(script))) {
    std::vector<std::string> rest(argv.begin() + static_cast<std::ptrdiff_t>(*i), argv.end());
    return program_name(script, rest, comm);
  }
  return {base_name(script), script};
}

}  // namespace holvanta::procfs
