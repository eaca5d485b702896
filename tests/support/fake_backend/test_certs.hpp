// Test certificates made at test time with the openssl tool, in a fresh temporary folder:
// a CA, a server certificate it signed for "localhost" and 127.0.0.1, and a self-signed
// certificate for the same names that no CA vouches for, and a CA-signed one for another host. The folder is removed
// with the object.
#pragma once

#include <filesystem>
#include <string>

namespace holvanta::testing {

struct TestCerts {
  std::filesystem::path dir;
  std::string ca_file;
  std::string server_cert;  // signed by the CA
  std::string server_key;
  std::string self_signed_cert;
  std::string self_signed_key;
  std::string wrong_host_cert;  // signed by the CA, but for another host name
  std::string wrong_host_key;

  TestCerts();  // throws std::runtime_error when openssl fails
  ~TestCerts();
  TestCerts(const TestCerts&) = delete;
  TestCerts& operator=(const TestCerts&) = delete;
};

}  // namespace holvanta::testing
