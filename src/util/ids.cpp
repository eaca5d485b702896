#include "util/ids.hpp"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/random.h>
#include <unistd.h>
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

namespace {
std::string hex(const unsigned char* digest, unsigned int len) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xf]);
  }
  return out;
}
}  // namespace

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  return hex(digest, len);
}

std::optional<std::string> sha256_hex_of_file(int fd) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::string buf(1 << 16, '\0');
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n)) != 1) return std::nullopt;
    at += n;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) return std::nullopt;
  return hex(digest, len);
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
