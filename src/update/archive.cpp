#include "update/archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/durable_file.hpp"

namespace holvanta::update {
namespace {

namespace fs = std::filesystem;

struct ReaderClose {
  void operator()(archive* a) const { archive_read_free(a); }
};

std::unexpected<Error> refused(std::string_view name, std::string_view why) {
  return fail(fmt::format("archive entry `{}` refused: {}", name, why), ErrorKind::Parse);
}

// The entry's name as a path relative to the destination, or nullopt when it would leave it.
std::optional<fs::path> inside_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  fs::path out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string_view part =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out /= std::string(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

Status extract_archive(const fs::path& archive_path, const fs::path& dest, ExtractLimits limits) {
  std::unique_ptr<archive, ReaderClose> reader(archive_read_new());
  if (!reader) return fail("cannot read the archive", ErrorKind::Io);
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  if (archive_read_open_filename(reader.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK)
    return fail(fmt::format("cannot open the archive: {}",
                            archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "unknown format"),
                ErrorKind::Parse);

  uint64_t entries = 0;
  uint64_t total = 0;
  std::vector<char> buf(1 << 16);
  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
      const char* why = archive_error_string(reader.get());
      return fail(fmt::format("damaged archive: {}", why ? why : "unreadable entry"), ErrorKind::Parse);
    }
    if (++entries > limits.max_entries) return fail("the archive has too many entries", ErrorKind::Parse);

    const char* raw = archive_entry_pathname(entry);
    std::string name = raw ? raw : "";
    auto rel = inside_name(name);
    if (!rel) return refused(name, "outside the update folder");
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) return refused(name, "links are not allowed");
    fs::path target = dest / *rel;

    auto type = archive_entry_filetype(entry);
    std::error_code ec;
    if (type == AE_IFDIR) {
      fs::create_directories(target, ec);
      if (ec || fs::is_symlink(target)) return refused(name, "cannot create the folder");
      continue;
    }
    if (type != AE_IFREG) return refused(name, "not a regular file or folder");

    fs::create_directories(target.parent_path(), ec);
    if (ec) return refused(name, "cannot create its folder");
    // Owner bits decide; group and others only read (and execute when the owner may).
    auto mode = static_cast<unsigned>(archive_entry_perm(entry));
    unsigned perms = (mode & 0700) | 0600;
    if (mode & 0100)
      perms |= 0055;
    else
      perms |= 0044;
    auto file = durable::FileWriter::create(target, perms);
    if (!file) return refused(name, file.error().message);
    for (;;) {
      la_ssize_t n = archive_read_data(reader.get(), buf.data(), buf.size());
      if (n == 0) break;
      if (n < 0) {
        const char* why = archive_error_string(reader.get());
        return fail(fmt::format("damaged archive: {}", why ? why : "unreadable data"), ErrorKind::Parse);
      }
      total += static_cast<uint64_t>(n);
      if (total > limits.max_total_bytes) return fail("the archive expands beyond the size limit", ErrorKind::Parse);
      HV_CHECK(file->write(std::string_view(buf.data(), static_cast<size_t>(n))));
    }
    HV_CHECK(file->finish());
  }
  return {};
}

}  // namespace holvanta::update
