// Serving the embedded assets to the windows: how a request path is turned into a response.
//
// 1. One trailing "/" is removed and the path percent-decoded (invalid UTF-8 becomes U+FFFD).
// 2. The empty path means "index.html"; otherwise the leading "/" is dropped.
// 3. The path is looked up as "/" + path, then path + ".html", then path + "/index.html", then
//    "index.html". Lookups are by exact key in the table, so no path can reach anything outside it.
// 4. The entry is decompressed whole.
// 5. An HTML page gets the policy header: the base policy with the table's global script hashes and
//    the page's inline-script hashes appended to script-src. Other assets get no policy.
//
// Errors: the table has no "index.html" (the not-found error, `kAssetNotFound` in the message), or
// an entry's bytes are not a valid brotli stream of the recorded size. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/assets.hpp"
#include "config/csp.hpp"
#include "util/error.hpp"

namespace holvanta {

inline constexpr const char* kAssetNotFound = "asset not found";

struct ServedAsset {
  std::string key;  // the table key that answered, e.g. "/index.html"
  std::string mime;
  std::string body;                // the plain bytes
  std::optional<std::string> csp;  // the Content-Security-Policy header value, HTML pages only
};

// Steps 1 and 2: the lookup path without its leading "/", e.g. "" → "index.html", "/a%20b/" → "a b".
std::string normalise_asset_path(std::string_view request_path);

// Percent-decodes text; a "%" not followed by two hex digits stays as it is. Invalid UTF-8 in the
// result becomes U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Decompresses one entry.
Result<std::string> decompress_asset(const EmbeddedAsset& asset);

// Steps 1 to 5. `request_path` is the path of the request's URL, without query or fragment.
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path,
                                const ContentSecurityPolicy& base_policy);

}  // namespace holvanta
