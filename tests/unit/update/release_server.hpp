// A release host for update tests: a fake backend over HTTPS on loopback with a test CA, a signing
// key, and the feed and archive routes a test publishes to.
#pragma once

#include <memory>
#include <string>

#include "fake_backend/fake_backend.hpp"
#include "fake_backend/test_certs.hpp"
#include "sync/transport.hpp"
#include "update/updater.hpp"
#include "update_fixture/update_fixture.hpp"

namespace holvanta::testing {

class ReleaseServer {
 public:
  static constexpr const char* kArchivePath = "/holvanta-1.0.38.tar.gz";

  // Certificates and keys are slow to make: one set per test program.
  static TestCerts& certs() {
    static TestCerts c;
    return c;
  }
  static SigningKey& key() {
    static SigningKey k;
    return k;
  }
  static SigningKey& other_key() {
    static SigningKey k;
    return k;
  }

  ReleaseServer()
      : backend_(FakeBackendOptions{.tls = true, .cert_file = certs().server_cert, .key_file = certs().server_key}) {}

  FakeBackend& backend() { return backend_; }
  std::string feed_url() const { return backend_.url() + "/latest.json"; }
  std::string archive_url() const { return backend_.url() + kArchivePath; }

  static std::string program_archive(const std::string& program) {
    return make_tar_gz({{"holvanta", program, ArchiveEntry::Kind::File, 0755}});
  }

  // Announces `version` with `signature` and serves `archive` at archive_url() as `script` says.
  void publish(const std::string& archive, const std::string& signature, RouteScript script = {},
               const std::string& version = "1.0.38") {
    RouteScript feed;
    feed.body = feed_json(version, archive_url(), signature, "Fixes\n[REQUIRED]", "2025-06-01T09:30:00Z");
    backend_.script("/latest.json", feed);
    script.body = archive;
    script.headers.emplace_back("Content-Type", "application/gzip");
    backend_.script(kArchivePath, script);
  }

  std::shared_ptr<update::Updater> updater(const std::filesystem::path& exe, update::UpdaterSettings settings = {},
                                           const std::string& running = "1.0.37") const {
    if (settings.endpoints.empty()) settings.endpoints = {feed_url()};
    if (settings.public_key.empty()) settings.public_key = key().public_key_base64();
    auto options = update::download_transport_options();
    options.ca_file = certs().ca_file;
    options.total_timeout = std::chrono::seconds(20);
    return std::make_shared<update::Updater>(std::move(settings), running, exe,
                                             std::make_shared<CurlTransport>(options));
  }

 private:
  FakeBackend backend_;
};

}  // namespace holvanta::testing
