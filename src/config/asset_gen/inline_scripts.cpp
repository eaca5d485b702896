#include "config/asset_gen/inline_scripts.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cctype>

namespace holvanta::asset_gen {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// True when the attribute list of a start tag (the text between "<script" and ">") names src.
bool has_src_attribute(std::string_view attrs) {
  size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && (is_space(attrs[i]) || attrs[i] == '/')) ++i;
    size_t name_start = i;
    while (i < attrs.size() && !is_space(attrs[i]) && attrs[i] != '=' && attrs[i] != '/') ++i;
    if (lower(attrs.substr(name_start, i - name_start)) == "src") return true;
    while (i < attrs.size() && is_space(attrs[i])) ++i;
    if (i < attrs.size() && attrs[i] == '=') {
      ++i;
      while (i < attrs.size() && is_space(attrs[i])) ++i;
      if (i < attrs.size() && (attrs[i] == '"' || attrs[i] == '\'')) {
        char q = attrs[i++];
        while (i < attrs.size() && attrs[i] != q) ++i;
        ++i;
      } else {
        while (i < attrs.size() && !is_space(attrs[i])) ++i;
      }
    }
    if (i == name_start) ++i;
  }
  return false;
}

// End of a start tag that begins at `from`, honouring quoted attribute values.
size_t tag_end(std::string_view html, size_t from) {
  char quote = 0;
  for (size_t i = from; i < html.size(); ++i) {
    char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> out;
  const std::string low = lower(html);
  size_t pos = 0;
  while ((pos = low.find("<script", pos)) != std::string::npos) {
    size_t after_name = pos + 7;
    if (after_name < low.size() && !is_space(low[after_name]) && low[after_name] != '>' && low[after_name] != '/') {
      pos = after_name;  // e.g. <scripts>
      continue;
    }
    size_t end = tag_end(html, after_name);
    if (end == std::string_view::npos) break;
    size_t close = low.find("</script", end + 1);
    if (close == std::string::npos) break;
    if (!has_src_attribute(html.substr(after_name, end - after_name)))
      out.push_back(html.substr(end + 1, close - end - 1));
    pos = close + 8;
  }
  return out;
}

std::string csp_hash_source(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n)) + "'";
}

}  // namespace holvanta::asset_gen
