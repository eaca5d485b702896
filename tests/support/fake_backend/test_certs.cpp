#include "fake_backend/test_certs.hpp"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include <fmt/core.h>

namespace holvanta::testing {
namespace {

void run(const std::string& cmd) {
  if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("openssl failed: " + cmd);
}

}  // namespace

TestCerts::TestCerts() {
  dir = std::filesystem::temp_directory_path() / fmt::format("holvanta-certs-{:x}", std::random_device{}());
  std::filesystem::create_directories(dir);
  auto p = [&](const char* name) { return (dir / name).string(); };
  ca_file = p("ca.pem");
  server_cert = p("server.pem");
  server_key = p("server.key");
  self_signed_cert = p("self.pem");
  self_signed_key = p("self.key");
  wrong_host_cert = p("wrong.pem");
  wrong_host_key = p("wrong.key");
  {
    std::ofstream ext(p("ext.cnf"));
    ext << "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    std::ofstream wrong(p("wrong.cnf"));
    wrong << "subjectAltName=DNS:elsewhere.example\nbasicConstraints=CA:FALSE\n";
  }
  run(fmt::format("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=holvanta-test-ca -keyout {} -out {}",
                  p("ca.key"), ca_file));
  run(fmt::format("openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout {} -out {}", server_key,
                  p("server.csr")));
  run(fmt::format("openssl x509 -req -in {} -CA {} -CAkey {} -CAcreateserial -days 2 -extfile {} -out {}",
                  p("server.csr"), ca_file, p("ca.key"), p("ext.cnf"), server_cert));
  run(fmt::format("openssl req -newkey rsa:2048 -nodes -subj /CN=elsewhere.example -keyout {} -out {}", wrong_host_key,
                  p("wrong.csr")));
  run(fmt::format("openssl x509 -req -in {} -CA {} -CAkey {} -CAcreateserial -days 2 -extfile {} -out {}",
                  p("wrong.csr"), ca_file, p("ca.key"), p("wrong.cnf"), wrong_host_cert));
  run(
      fmt::format("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                  "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout {} -out {}",
                  self_signed_key, self_signed_cert));
}

TestCerts::~TestCerts() {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace holvanta::testing
