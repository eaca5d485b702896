#include "config/asset_resolver.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <vector>

#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {
namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8_sequence_length(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t len = 0;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < len; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return len;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t len = utf8_sequence_length(s, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

const EmbeddedAsset* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  return (it != entries.end() && it->key == key) ? &*it : nullptr;
}

std::string percent_decode_lossy(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int h = hex_value(text[i + 1]), l = hex_value(text[i + 2]);
      if (h >= 0 && l >= 0) {
        raw += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    raw += text[i];
  }
  return utf8_lossy(raw);
}

std::string normalise_asset_path(std::string_view request_path) {
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode_lossy(request_path);
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

Result<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.plain_size, '\0');
  size_t out_size = out.size();
  auto rc = BrotliDecoderDecompress(asset.brotli.size(), reinterpret_cast<const uint8_t*>(asset.brotli.data()),
                                    &out_size, reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.plain_size)
    return fail(fmt::format("asset `{}` could not be decompressed", asset.key), ErrorKind::Parse);
  return out;
}

Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path,
                                const ContentSecurityPolicy& base_policy) {
  const std::string path = normalise_asset_path(request_path);
  const EmbeddedAsset* found = table.find("/" + path);
  if (!found) {
    log::debug(log_target::kAssets, "Asset `{}` not found; trying `{}.html`", path, path);
    found = table.find("/" + path + ".html");
  }
  if (!found) {
    log::debug(log_target::kAssets, "Asset `{}.html` not found; trying `{}/index.html`", path, path);
    found = table.find("/" + path + "/index.html");
  }
  if (!found) {
    log::debug(log_target::kAssets, "Asset `{}` not found; fallback to index.html", path);
    found = table.find("/index.html");
  }
  if (!found) {
    log::error(log_target::kAssets, "Asset `{}` not found and there is no index.html", path);
    return fail(fmt::format("{}: {}", kAssetNotFound, path));
  }

  auto body = decompress_asset(*found);
  if (!body) {
    log::error(log_target::kAssets, "{}", body.error().message);
    return std::unexpected(body.error());
  }

  ServedAsset out;
  out.key = std::string(found->key);
  out.mime = std::string(found->mime);
  out.body = std::move(*body);
  if (ends_with(found->key, ".html")) {
    std::vector<std::string_view> hashes(table.global_script_hashes.begin(), table.global_script_hashes.end());
    hashes.insert(hashes.end(), found->inline_script_hashes.begin(), found->inline_script_hashes.end());
    out.csp = base_policy.with_script_sources(hashes).to_header();
  }
  return out;
}

}  // namespace holvanta
