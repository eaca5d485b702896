// The embedded asset table: files built into the program, each stored as one brotli stream.
//
// A table is generated at build time (cmake/EmbedAssets.cmake runs the asset_gen tool over a
// folder) and lives in static storage for the life of the process; entries and views point into
// it. Entries are sorted by key, so `find` is a binary search. Read-only: safe from any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace holvanta {

struct EmbeddedAsset {
  std::string_view key;        // the path with a leading "/", e.g. "/index.html"
  std::string_view mime;       // the content type decided at build time
  std::string_view brotli;     // the compressed bytes
  std::size_t plain_size = 0;  // the size once decompressed
  // For an HTML page: the CSP sources ("'sha256-…'") of its inline script elements.
  std::span<const std::string_view> inline_script_hashes;
};

struct AssetTable {
  std::span<const EmbeddedAsset> entries;
  // CSP sources for the application's script files, added to every page's script-src.
  std::span<const std::string_view> global_script_hashes;

  // The entry with exactly this key, or null.
  const EmbeddedAsset* find(std::string_view key) const;
};

// The web interface built into the program (web/dist, or a small built-in page when the build had
// no web interface).
const AssetTable& embedded_web_assets();
// The application icons ("/32x32.png", "/128x128.png").
const AssetTable& embedded_app_icons();

}  // namespace holvanta
