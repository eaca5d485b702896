#include "config/mime.hpp"

#include <array>
#include <utility>

namespace holvanta {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string_view extension_of(std::string_view path) {
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ext_equals(std::string_view ext, std::string_view want) {
  if (ext.size() != want.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i)
    if (lower(ext[i]) != want[i]) return false;
  return true;
}

}  // namespace

std::string_view mime_type_for(std::string_view path, std::string_view bytes) {
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with(bytes, "\xff\xd8\xff")) return "image/jpeg";
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return "image/gif";
  if (bytes.size() >= 12 && starts_with(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kByExtension{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  auto ext = extension_of(path);
  for (const auto& [e, type] : kByExtension)
    if (ext_equals(ext, e)) return type;
  return "application/octet-stream";
}

}  // namespace holvanta
