// Finding the inline script elements of an HTML page, for the CSP hashes built in beside the assets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace holvanta::asset_gen {

// The exact text of every <script> element without a src attribute, in document order. The text is
// what the browser hashes: everything between the start tag's ">" and "</script".
std::vector<std::string_view> inline_scripts(std::string_view html);

// "'sha256-" + base64(SHA-256(text)) + "'"
std::string csp_hash_source(std::string_view text);

}  // namespace holvanta::asset_gen
