#include "shell/desktop/tray_icon.hpp"

#include <fstream>
#include <system_error>

namespace holvanta::desktop {

Result<std::filesystem::path> write_tray_icon(const std::filesystem::path& dir, std::string_view name,
                                              std::string_view png) {
  if (png.empty()) return fail("the tray icon cannot be created: the program has no icon", ErrorKind::Io);
  if (dir.empty()) return fail("the tray icon cannot be created: no folder for its file", ErrorKind::Io);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto file = dir / (std::string(name) + ".png");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  out.close();
  if (!out) return fail("the tray icon cannot be written to " + file.string(), ErrorKind::Io);
  return file;
}

}  // namespace holvanta::desktop
