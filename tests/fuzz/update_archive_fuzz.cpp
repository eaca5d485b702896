// Any archive a compromised update source could send is extracted, or refused, without a crash and
// without writing outside the staging folder: afterwards the folder around it holds only the
// archive and the staging folder, and the staging folder holds no link and no set-id bit.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"
#include "update/archive.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static holvanta::testing::TempDir root{"holvanta-archive-fuzz"};
  const fs::path archive = root.path() / "release.tar.gz";
  const fs::path dest = root.path() / "staging";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::create_directories(dest);
  holvanta::update::ExtractLimits limits;
  limits.max_total_bytes = 1u << 20;
  limits.max_entries = 64;
  (void)holvanta::update::extract_archive(archive, dest, limits);

  for (const auto& e : fs::directory_iterator(root.path())) {
    if (e.path() != archive && e.path() != dest) std::abort();  // written beside the staging folder
  }
  for (const auto& e : fs::recursive_directory_iterator(dest)) {
    struct stat st {};
    if (lstat(e.path().c_str(), &st) != 0) std::abort();
    if (S_ISLNK(st.st_mode) || (st.st_mode & (S_ISUID | S_ISGID))) std::abort();
  }
  std::error_code ec;
  fs::remove_all(dest, ec);
  return 0;
}
