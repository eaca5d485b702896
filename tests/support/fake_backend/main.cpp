// The fake backend as a program, for end-to-end runs:
//   holvanta_fake_backend [--port N] [--tls CERT KEY] [--pairing-code CODE]
// Prints "listening {url}" and serves until stdin closes or it is killed. Control it over
// "/__fake/..." (see fake_routes.cpp).
#include <cstring>
#include <iostream>
#include <string>

#include "fake_backend/fake_backend.hpp"

int main(int argc, char** argv) {
  holvanta::testing::FakeBackendOptions options;
  std::string code;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
      options.port = static_cast<uint16_t>(std::stoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--tls") && i + 2 < argc) {
      options.tls = true;
      options.cert_file = argv[++i];
      options.key_file = argv[++i];
    } else if (!std::strcmp(argv[i], "--pairing-code") && i + 1 < argc) {
      code = argv[++i];
    } else {
      std::cerr << "usage: holvanta_fake_backend [--port N] [--tls CERT KEY] [--pairing-code CODE]\n";
      return 2;
    }
  }
  holvanta::testing::FakeBackend backend(options);
  if (!code.empty()) backend.add_pairing_code(code, {"family-1", "child-1", "Child"});
  std::cout << "listening " << backend.url() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
