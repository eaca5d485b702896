#include "update_fixture/update_fixture.hpp"
#include "util/json.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace holvanta::testing {
namespace {

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

la_ssize_t append_out(archive*, void* user, const void* data, size_t n) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(data), n);
  return static_cast<la_ssize_t>(n);
}

}  // namespace

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const std::string& bytes, unsigned mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

SigningKey::SigningKey() {
  const auto d = dir_.path();
  run("minisign -G -W -p '" + (d / "key.pub").string() + "' -s '" + (d / "key.sec").string() + "'");
}

std::string SigningKey::public_key_file() const { return read_file(dir_.path() / "key.pub"); }

std::string SigningKey::public_key_base64() const {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string in = public_key_file();
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << 16;
    if (i + 1 < in.size()) n |= static_cast<uint32_t>(static_cast<unsigned char>(in[i + 1])) << 8;
    if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

std::string SigningKey::sign(const std::string& bytes, const std::string& version, bool legacy) const {
  const auto d = dir_.path();
  write_file(d / "message", bytes, 0600);
  std::filesystem::remove(d / "message.minisig");
  run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + (d / "key.sec").string() + "' -m '" +
      (d / "message").string() + "' -x '" + (d / "message.minisig").string() + "' -t 'test release version:" + version +
      "'");
  return read_file(d / "message.minisig");
}

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  std::string out;
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
  archive_write_add_filter_gzip(a.get());
  archive_write_set_format_pax_restricted(a.get());
  archive_write_set_bytes_in_last_block(a.get(), 1);  // no padding: a cut archive must be damaged
  archive_write_open(a.get(), &out, nullptr, append_out, nullptr);
  for (const auto& e : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_perm(entry.get(), e.mode);
    switch (e.kind) {
      case ArchiveEntry::Kind::File:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.content.size()));
        break;
      case ArchiveEntry::Kind::Dir: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
      case ArchiveEntry::Kind::Symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.content.c_str());
        break;
      case ArchiveEntry::Kind::Hardlink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.content.c_str());
        break;
    }
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) throw std::runtime_error("archive header failed");
    if (e.kind == ArchiveEntry::Kind::File && !e.content.empty())
      archive_write_data(a.get(), e.content.data(), e.content.size());
  }
  archive_write_close(a.get());
  return out;
}

std::string feed_json(const std::string& version, const std::string& url, const std::string& signature,
                      const std::optional<std::string>& notes, const std::optional<std::string>& pub_date) {
  Json feed = {{"version", version}, {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
  if (notes) feed["notes"] = *notes;
  if (pub_date) feed["pub_date"] = *pub_date;
  return feed.dump();
}

}  // namespace holvanta::testing
