#include <gtest/gtest.h>

#include <vector>

#include "config/asset_gen/inline_scripts.hpp"
#include "config/mime.hpp"

namespace holvanta::asset_gen {
namespace {

TEST(InlineScripts, FindsScriptElementsWithoutSrc) {
  struct Case {
    const char* html;
    std::vector<std::string_view> scripts;
  };
  const std::vector<Case> cases = {
      {"<script>a()</script>", {"a()"}},
      {"<SCRIPT type=\"text/javascript\">b()</Script >", {"b()"}},
      {"<script type=\"module\" crossorigin src=\"/assets/x.js\"></script>", {}},
      {"<script SRC=x.js></script><script>c()</script>", {"c()"}},
      {"<script data-x=\">\">d()</script>", {"d()"}},    // a quoted ">" does not end the tag
      {"<script data-src=\"y\">e()</script>", {"e()"}},  // data-src is not src
      {"<scripts>no</scripts><script>\n f();\n</script>", {"\n f();\n"}},
      {"<script>unterminated", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_scripts(c.html), c.scripts) << c.html;
}

TEST(InlineScripts, HashSourceIsBase64Sha256InQuotes) {
  EXPECT_EQ(csp_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(csp_hash_source("alert('Hello, world.');"), "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
}

TEST(MimeTypes, ByNameAndBySignature) {
  struct Case {
    const char* path;
    std::string_view bytes;
    const char* mime;
  };
  const std::vector<Case> cases = {
      {"/index.html", "<!doctype html>", "text/html"},
      {"/assets/a.js", "x", "text/javascript"},
      {"/assets/a.CSS", "x", "text/css"},
      {"/fonts/p.woff2", "wOF2", "font/woff2"},
      {"/logo.png", std::string_view("\x89PNG\r\n\x1a\n....", 12), "image/png"},
      {"/logo", std::string_view("\x89PNG\r\n\x1a\n....", 12), "image/png"},  // recognised from the bytes
      {"/photo.bin", "\xff\xd8\xff\xe0", "image/jpeg"},
      {"/README", "text", "application/octet-stream"},
      {"/dir.v1/file", "x", "application/octet-stream"},  // a dot in a folder name is no extension
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path, c.bytes), c.mime) << c.path;
}

}  // namespace
}  // namespace holvanta::asset_gen
