#include "update/replace.hpp"

#include <fmt/core.h>

#include <fstream>
#include <random>

#include "util/durable_file.hpp"

namespace holvanta::update {
namespace {

namespace fs = std::filesystem;

std::unexpected<Error> fs_error(std::string_view what, const std::error_code& ec) {
  return fail(fmt::format("{}: {}", what, ec.message()), ErrorKind::Io, ec.value());
}

Status copy_synced(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return fail("cannot read " + from.string(), ErrorKind::Io);
  HV_ASSIGN(auto out, durable::FileWriter::create(to, 0700));
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    if (in.gcount() > 0) HV_CHECK(out.write(std::string_view(buf.data(), static_cast<size_t>(in.gcount()))));
  }
  if (in.bad()) return fail("cannot read " + from.string(), ErrorKind::Io);
  return out.finish();
}

}  // namespace

fs::path previous_path(const fs::path& exe) {
  return exe.parent_path() / ("." + exe.filename().string() + ".previous");
}

Result<fs::path> make_staging_dir(const fs::path& exe) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::uniform_int_distribution<size_t> pick(0, sizeof(kChars) - 2);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string suffix;
    for (int i = 0; i < 6; ++i) suffix += kChars[pick(rd)];
    fs::path dir = exe.parent_path() / ("." + exe.filename().string() + "-update-" + suffix);
    std::error_code ec;
    if (fs::create_directory(dir, ec)) {
      fs::permissions(dir, fs::perms::owner_all, ec);
      return dir;
    }
    if (ec) return fs_error("cannot create the update folder", ec);
  }
  return fail("cannot create the update folder: every name is taken", ErrorKind::Io);
}

Status install_executable(const fs::path& new_file, const fs::path& exe) {
  std::error_code ec;
  auto status = fs::symlink_status(new_file, ec);
  if (ec || !fs::is_regular_file(status)) return fail("the new program is not a regular file", ErrorKind::Io);
  auto current = fs::status(exe, ec);
  if (ec) return fs_error("cannot read the installed program", ec);
  fs::permissions(new_file,
                  current.permissions() & (fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec),
                  ec);
  if (ec) return fs_error("cannot set the new program's permissions", ec);
  HV_CHECK(durable::sync_file(new_file));

  const fs::path previous = previous_path(exe);
  fs::remove(previous, ec);
  fs::create_hard_link(exe, previous, ec);
  if (ec) {
    if (auto st = copy_synced(exe, previous); !st) {
      fs::remove(previous, ec);
      return st;
    }
  }
  fs::rename(new_file, exe, ec);
  if (ec) {
    auto err = fs_error("cannot replace the installed program", ec);
    fs::remove(previous, ec);
    return err;
  }
  // The rename is done; a failed folder sync only weakens durability, not the outcome.
  (void)durable::sync_dir(exe.parent_path());
  return {};
}

Status restore_previous(const fs::path& exe) {
  const fs::path previous = previous_path(exe);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(previous, ec))) return fail("no previous version is kept", ErrorKind::Io);
  fs::rename(previous, exe, ec);
  if (ec) return fs_error("cannot restore the previous version", ec);
  (void)durable::sync_dir(exe.parent_path());
  return {};
}

bool confirm_started(const fs::path& exe) {
  std::error_code ec;
  bool removed = fs::remove(previous_path(exe), ec);
  if (removed) (void)durable::sync_dir(exe.parent_path());
  return removed;
}

}  // namespace holvanta::update
