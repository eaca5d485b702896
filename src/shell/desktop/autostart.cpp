#include "shell/desktop/autostart.hpp"

#include <fmt/core.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace holvanta::desktop {
namespace {

std::unexpected<Error> io_fail(const std::string& what, const std::filesystem::path& p, const std::error_code& ec) {
  return fail(fmt::format("{} {}: {}", what, p.string(), ec.message()), ErrorKind::Io, ec.value());
}

std::string trim(std::string s) {
  auto b = s.find_first_not_of(" \t\r");
  auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string{} : s.substr(b, e - b + 1);
}

}  // namespace

std::string desktop_exec_quote(std::string_view arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

std::string autostart_entry_text(std::string_view name, const std::filesystem::path& exe,
                                 const std::vector<std::string>& args) {
  std::string exec = desktop_exec_quote(exe.string());
  for (const auto& a : args) exec += " " + desktop_exec_quote(a);
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name={}\n"
      "Exec={}\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      name, exec);
}

Status write_autostart_entry(const std::filesystem::path& file, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return io_fail("cannot create", file.parent_path(), ec);
  auto tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      std::filesystem::remove(tmp, ec);
      return fail(fmt::format("cannot write {}", tmp.string()), ErrorKind::Io);
    }
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return io_fail("cannot write", file, ec);
  }
  return {};
}

Status remove_autostart_entry(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return io_fail("cannot remove", file, ec);
  return {};
}

Result<bool> autostart_entry_enabled(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    if (errno == ENOENT) return false;
    return fail(fmt::format("cannot read {}: {}", file.string(), std::strerror(errno)), ErrorKind::Io, errno);
  }
  bool in_entry = false;
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.starts_with('[')) {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto key = trim(line.substr(0, eq));
    auto value = trim(line.substr(eq + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

}  // namespace holvanta::desktop
