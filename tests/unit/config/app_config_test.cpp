#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <vector>

#include "config/app_config.hpp"

namespace holvanta {
namespace {

std::string base64_decode(std::string_view text) {
  std::string out(text.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  while (!text.empty() && text.back() == '=') {
    text.remove_suffix(1);
    --n;
  }
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(AppConfig, UpdateKeyIsAMinisignPublicKeyFile) {
  const auto& updater = app_config().updater;
  ASSERT_EQ(updater.pubkey.size(), 152u);
  const std::string file = base64_decode(updater.pubkey);
  auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key "));
  std::string key_line = file.substr(newline + 1);
  ASSERT_TRUE(key_line.ends_with("\n"));
  key_line.pop_back();
  const std::string key = base64_decode(key_line);
  ASSERT_EQ(key.size(), 42u);  // "Ed", 8-byte key id, 32-byte Ed25519 key
  EXPECT_EQ(key.substr(0, 2), "Ed");

  ASSERT_EQ(updater.endpoints.size(), 1u);
  EXPECT_EQ(updater.endpoints[0], "https://" + std::string(config::kUpdateHost) + "/latest.json");
}

TEST(AppConfig, CapabilityGrantsShellOperationsToTheMainWindowsOwnPagesOnly) {
  struct Case {
    const char* window;
    bool local;
    const char* permission;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"main", true, "app", true},   {"main", true, "event", true},     {"main", true, "updater", true},
      {"main", true, "log", false},  // the logging plug-in is not granted
      {"main", false, "app", false}, {"eye-break", true, "app", false}, {"warning-overlay-1", true, "event", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(capability_permits(app_config(), c.window, c.local, c.permission), c.allowed)
        << c.window << " " << c.local << " " << c.permission;
}

TEST(AppConfig, OpenerScopeIsMailtoTelHttpAndHttps) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"mailto:parent@example.com", true},
      {"tel:+905551112233", true},
      {"http://example.com", true},
      {"HTTPS://example.com/x", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"holvanta://localhost/", false},
      {"", false},
      {":no-scheme", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_allows(app_config(), c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace holvanta
