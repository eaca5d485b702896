#include "update/minisign.hpp"

#include <fmt/core.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace holvanta::update {
namespace {

constexpr size_t kKeyBytes = 2 + 8 + 32;
constexpr size_t kSigBytes = 2 + 8 + 64;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  return s;
}

std::optional<std::vector<uint8_t>> base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

Result<MinisignKey> key_from_line(std::string_view line) {
  auto raw = base64(trim(line));
  if (!raw || raw->size() != kKeyBytes) return fail("invalid update public key", ErrorKind::Parse);
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return fail("unsupported update public key algorithm", ErrorKind::Parse);
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.public_key.data(), raw->data() + 10, 32);
  return key;
}

Status check_global(const MinisignKey& key, const MinisignSignature& sig) {
  std::string signed_part(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  signed_part += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                  key.public_key.data()) != 0)
    return fail("the signature's trusted comment does not verify", ErrorKind::Parse);
  return {};
}

Status check_key_id(const MinisignKey& key, const MinisignSignature& sig) {
  if (key.key_id != sig.key_id) return fail("signature key id mismatch: signed with another key", ErrorKind::Parse);
  return {};
}

Status check_detached(const MinisignKey& key, const MinisignSignature& sig, const unsigned char* msg, size_t len) {
  if (crypto_sign_verify_detached(sig.signature.data(), msg, len, key.public_key.data()) != 0)
    return fail("signature verification failed", ErrorKind::Parse);
  return {};
}

}  // namespace

Result<MinisignKey> parse_minisign_key(std::string_view text) {
  text = trim(text);
  if (text.empty()) return fail("no update public key is configured", ErrorKind::Parse);
  if (text.find('\n') == std::string_view::npos) {
    // The key line itself, or the whole key file base64-encoded.
    if (auto direct = key_from_line(text)) return direct;
    auto decoded = base64(text);
    if (!decoded) return fail("invalid update public key", ErrorKind::Parse);
    return parse_minisign_key(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
  }
  auto ls = lines(text);
  if (ls.size() != 2 || ls[0].rfind("untrusted comment:", 0) != 0)
    return fail("invalid update public key", ErrorKind::Parse);
  return key_from_line(ls[1]);
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  auto ls = lines(trim(text));
  if (ls.size() != 4 || ls[0].rfind("untrusted comment:", 0) != 0 || ls[2].rfind(kTrustedPrefix, 0) != 0)
    return fail("invalid signature", ErrorKind::Parse);
  auto raw = base64(trim(ls[1]));
  auto global = base64(trim(ls[3]));
  if (!raw || raw->size() != kSigBytes || !global || global->size() != 64)
    return fail("invalid signature", ErrorKind::Parse);
  MinisignSignature sig;
  if ((*raw)[0] == 'E' && (*raw)[1] == 'd') {
    sig.prehashed = false;
  } else if ((*raw)[0] == 'E' && (*raw)[1] == 'D') {
    sig.prehashed = true;
  } else {
    return fail("unsupported signature algorithm", ErrorKind::Parse);
  }
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  sig.trusted_comment = std::string(ls[2].substr(kTrustedPrefix.size()));
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

std::optional<std::string> signed_version(const MinisignSignature& sig) {
  constexpr std::string_view kWord = "version:";
  std::string_view rest = sig.trusted_comment;
  while (!rest.empty()) {
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const size_t end = std::min(rest.find_first_of(" \t"), rest.size());
    const std::string_view word = rest.substr(0, end);
    if (word.substr(0, kWord.size()) == kWord) return std::string(word.substr(kWord.size()));
    rest.remove_prefix(end);
  }
  return std::nullopt;
}

Status verify_signed_version(const MinisignKey& key, const MinisignSignature& sig, std::string_view version) {
  if (!sodium_ready()) return fail("the signature library could not start");
  HV_CHECK(check_key_id(key, sig));
  HV_CHECK(check_global(key, sig));
  const auto named = signed_version(sig);
  if (!named) return fail("the signature names no version", ErrorKind::Parse);
  if (*named != version)
    return fail(fmt::format("the signature is for version {}, not the announced {}", *named, version),
                ErrorKind::Parse);
  return {};
}

Status verify_bytes(const MinisignKey& key, const MinisignSignature& sig, std::string_view message) {
  if (!sodium_ready()) return fail("the signature library could not start");
  HV_CHECK(check_key_id(key, sig));
  const auto* msg = reinterpret_cast<const unsigned char*>(message.data());
  if (sig.prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), msg, message.size(), nullptr, 0);
    HV_CHECK(check_detached(key, sig, digest.data(), digest.size()));
  } else {
    HV_CHECK(check_detached(key, sig, msg, message.size()));
  }
  return check_global(key, sig);
}

Status verify_file(const MinisignKey& key, const MinisignSignature& sig, const std::filesystem::path& file,
                   uint64_t max_plain_bytes) {
  if (!sodium_ready()) return fail("the signature library could not start");
  HV_CHECK(check_key_id(key, sig));
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot read the downloaded archive", ErrorKind::Io);
  if (!sig.prehashed) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec || size > max_plain_bytes) return fail("the archive is too large for its signature form", ErrorKind::Io);
    std::string all(static_cast<size_t>(size), '\0');
    if (!in.read(all.data(), static_cast<std::streamsize>(all.size())))
      return fail("cannot read the downloaded archive", ErrorKind::Io);
    return verify_bytes(key, sig, all);
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    auto got = in.gcount();
    if (got > 0)
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()),
                                static_cast<unsigned long long>(got));
  }
  if (in.bad()) return fail("cannot read the downloaded archive", ErrorKind::Io);
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  HV_CHECK(check_detached(key, sig, digest.data(), digest.size()));
  return check_global(key, sig);
}

}  // namespace holvanta::update
