#include "util/ids.hpp"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/random.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <fmt/core.h>

namespace holvanta {

std::string new_uuid_v4() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text);
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xf]);
  }
  return out;
}

Result<std::string> random_bytes(size_t n) {
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(out.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(fmt::format("random source failed: {}", std::strerror(errno)), ErrorKind::Io, errno);
    }
    got += static_cast<size_t>(r);
  }
  return out;
}

Result<std::string> bcrypt_hash(std::string_view secret, int cost) {
  if (cost < 4 || cost > 31) return fail(fmt::format("Invalid cost: {}", cost));
  HV_ASSIGN(auto salt, random_bytes(16));
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), salt.data(), static_cast<int>(salt.size()), setting,
                        sizeof setting)) {
    return fail(fmt::format("bcrypt salt failed: {}", std::strerror(errno)));
  }
  // bcrypt reads at most 72 bytes and stops at a NUL, as every implementation does.
  std::string key(secret);
  auto data = std::make_unique<crypt_data>();
  const char* out = crypt_r(key.c_str(), setting, data.get());
  OPENSSL_cleanse(key.data(), key.size());
  if (!out || out[0] == '*') return fail("bcrypt hashing failed");
  std::string result(out);
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return result;
}

Result<bool> bcrypt_verify(std::string_view secret, std::string_view hash) {
  // "$2b$12$" + 22 salt + 31 hash characters.
  bool shape = hash.size() == 60 && hash[0] == '$' && hash[1] == '2' &&
               (hash[2] == 'a' || hash[2] == 'b' || hash[2] == 'x' || hash[2] == 'y') && hash[3] == '$' &&
               hash[6] == '$';
  if (!shape) return fail("invalid hash");
  std::string key(secret);
  std::string setting(hash);
  auto data = std::make_unique<crypt_data>();
  const char* out = crypt_r(key.c_str(), setting.c_str(), data.get());
  OPENSSL_cleanse(key.data(), key.size());
  if (!out || out[0] == '*') return fail("invalid hash");
  std::string computed(out);
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  if (computed.size() != hash.size()) return false;
  return CRYPTO_memcmp(computed.data(), hash.data(), hash.size()) == 0;
}

}  // namespace holvanta
