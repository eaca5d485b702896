#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "config/app_config.hpp"
#include "config/asset_gen/inline_scripts.hpp"
#include "config/asset_resolver.hpp"

namespace holvanta {
const AssetTable& config_test_assets();

namespace {

std::string fixture_file(const std::string& rel) {
  std::ifstream in(std::string(HOLVANTA_CONFIG_FIXTURE) + "/" + rel, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const ContentSecurityPolicy& policy() { return app_config().csp; }

std::string app_script_hash() { return asset_gen::csp_hash_source(fixture_file("assets/index-abc.js")); }

TEST(AssetResolver, RequestPathsResolveToTheirEntries) {
  struct Case {
    const char* path;
    const char* key;
    const char* mime;
  };
  const std::vector<Case> cases = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/eye-break.html", "/eye-break.html", "text/html"},
      {"/eye-break.html/", "/eye-break.html", "text/html"},   // one trailing slash removed
      {"/eye-break", "/eye-break.html", "text/html"},         // path + ".html"
      {"/eye%2Dbreak.html", "/eye-break.html", "text/html"},  // percent-decoded
      {"/docs", "/docs/index.html", "text/html"},             // path + "/index.html"
      {"/parent", "/index.html", "text/html"},                // a route of the application
      {"/parent/settings", "/index.html", "text/html"},
      {"/assets/missing-123.js", "/index.html", "text/html"},  // the fallback ignores the extension
      {"/../../etc/passwd", "/index.html", "text/html"},       // only table keys exist
      {"/logo.png", "/logo.png", "image/png"},
      {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.css", "/assets/index-abc.css", "text/css"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto served = serve_asset(config_test_assets(), c.path, policy());
    ASSERT_TRUE(served.has_value()) << served.error().message;
    EXPECT_EQ(served->key, c.key);
    EXPECT_EQ(served->mime, c.mime);
    EXPECT_EQ(served->body, fixture_file(std::string(c.key).substr(1)));
    EXPECT_EQ(served->csp.has_value(), std::string(c.mime) == "text/html");
  }
}

TEST(AssetResolver, PagePolicyAddsGlobalAndOwnInlineHashesToScriptSrcOnly) {
  auto index = serve_asset(config_test_assets(), "/", policy());
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(*index->csp,
            "default-src 'self'; script-src 'self' " + app_script_hash() +
                "; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data: blob: https:; "
                "connect-src 'self' ipc:; object-src 'none'; base-uri 'self'; frame-ancestors 'none'");

  auto eye = serve_asset(config_test_assets(), "/eye-break.html", policy());
  ASSERT_TRUE(eye.has_value());
  const std::string inline_hash = asset_gen::csp_hash_source("document.getElementById('t').textContent = \"20\";");
  EXPECT_NE(eye->csp->find("script-src 'self' " + app_script_hash() + " " + inline_hash + ";"), std::string::npos)
      << *eye->csp;
  EXPECT_NE(eye->csp->find("style-src 'self' 'unsafe-inline';"), std::string::npos);
  // A page's inline hashes are its own.
  EXPECT_EQ(index->csp->find(inline_hash), std::string::npos);
}

TEST(AssetResolver, MissingIndexIsNotFound) {
  const EmbeddedAsset* logo = config_test_assets().find("/logo.png");
  ASSERT_NE(logo, nullptr);
  AssetTable without_index{std::span(logo, 1), {}};
  EXPECT_TRUE(serve_asset(without_index, "/logo.png", policy()).has_value());
  for (const char* path : {"/", "/parent", "/index.html"}) {
    auto served = serve_asset(without_index, path, policy());
    ASSERT_FALSE(served.has_value()) << path;
    EXPECT_TRUE(served.error().message.starts_with(kAssetNotFound)) << served.error().message;
  }
}

TEST(AssetResolver, DamagedEntryIsAnErrorNotGarbage) {
  EmbeddedAsset damaged = *config_test_assets().find("/index.html");
  damaged.brotli = damaged.brotli.substr(0, damaged.brotli.size() / 2);
  AssetTable table{std::span(&damaged, 1), {}};
  EXPECT_FALSE(serve_asset(table, "/", policy()).has_value());

  EmbeddedAsset wrong_size = *config_test_assets().find("/index.html");
  wrong_size.plain_size += 1;
  EXPECT_FALSE(decompress_asset(wrong_size).has_value());
}

TEST(AssetResolver, TheProgramAlwaysCarriesAnIndexPage) {
  // web/dist when it was built, the built-in fallback page otherwise.
  auto served = serve_asset(embedded_web_assets(), "/", policy());
  ASSERT_TRUE(served.has_value()) << served.error().message;
  EXPECT_EQ(served->key, "/index.html");
  EXPECT_NE(served->body.find("<title>Holvanta</title>"), std::string::npos);
  const EmbeddedAsset* icon = embedded_app_icons().find(config::kWindowIconKey);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->mime, "image/png");
}

TEST(AssetResolver, PercentDecodingAndNormalisation) {
  struct Case {
    const char* in;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"", "index.html"},
      {"/", "index.html"},
      {"//", ""},  // only one trailing slash goes, then the leading one
      {"/a%20b/", "a b"},
      {"/S%C3%BCre", "S\xC3\xBCre"},
      {"/%zz%4", "%zz%4"},  // not an escape: kept as written
      {"/a%FFb",
       "a\xEF\xBF\xBD"
       "b"},  // invalid UTF-8 becomes U+FFFD
      {"/a%C3", "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_asset_path(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace holvanta
