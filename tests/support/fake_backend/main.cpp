// The fake backend as a program, for end-to-end runs:
//   holvanta_fake_backend [--port N] [--tls CERT KEY | --update-release VERSION NOTES] [--pairing-code CODE]
// Prints "listening {url}" and serves until stdin closes or it is killed. Control it over
// "/__fake/..." (see fake_routes.cpp).
//
// With --update-release it is an update feed: over HTTPS, with a certificate of a test authority made
// for this run, it serves at "/latest.json" a feed announcing VERSION with NOTES, and the archive the
// feed names, signed with a key made for this run. Before "listening" it prints what a program needs
// to take its updates from there: "update-feed {url}", "update-key {public key, base64}" and
// "update-ca {certificate authority file}". The certificates and the key are removed when it ends
// through the end of stdin.
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "fake_backend/fake_backend.hpp"
#include "fake_backend/test_certs.hpp"
#include "update_fixture/update_fixture.hpp"

namespace {

namespace ht = holvanta::testing;

struct Release {
  std::string version;
  std::string notes;
};

void publish(ht::FakeBackend& backend, const ht::SigningKey& key, const Release& release) {
  const std::string archive_path = "/holvanta-" + release.version + ".tar.gz";
  const std::string archive = ht::make_tar_gz({{"holvanta", "#!/bin/sh\nexit 0\n"}});
  backend.script(archive_path, {.body = archive, .headers = {{"Content-Type", "application/gzip"}}});
  backend.script("/latest.json", {.body = ht::feed_json(release.version, backend.url() + archive_path,
                                                        key.sign(archive, release.version), release.notes)});
}

int usage() {
  std::cerr << "usage: holvanta_fake_backend [--port N] [--tls CERT KEY | --update-release VERSION NOTES] "
               "[--pairing-code CODE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ht::FakeBackendOptions options;
  std::string code;
  std::optional<Release> release;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
      options.port = static_cast<uint16_t>(std::stoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--tls") && i + 2 < argc) {
      options.tls = true;
      options.cert_file = argv[++i];
      options.key_file = argv[++i];
    } else if (!std::strcmp(argv[i], "--update-release") && i + 2 < argc) {
      release = Release{argv[i + 1], argv[i + 2]};
      i += 2;
    } else if (!std::strcmp(argv[i], "--pairing-code") && i + 1 < argc) {
      code = argv[++i];
    } else {
      return usage();
    }
  }
  if (release && options.tls) return usage();
  try {
    std::optional<ht::TestCerts> certs;
    std::optional<ht::SigningKey> key;
    if (release) {
      certs.emplace();
      key.emplace();
      options.tls = true;
      options.cert_file = certs->server_cert;
      options.key_file = certs->server_key;
    }
    ht::FakeBackend backend(options);
    if (!code.empty()) backend.add_pairing_code(code, {"family-1", "child-1", "Child"});
    if (release) {
      publish(backend, *key, *release);
      std::cout << "update-feed " << backend.url() << "/latest.json\n"
                << "update-key " << key->public_key_base64() << "\n"
                << "update-ca " << certs->ca_file << "\n";
    }
    std::cout << "listening " << backend.url() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  } catch (const std::exception& e) {
    std::cerr << "holvanta_fake_backend: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
