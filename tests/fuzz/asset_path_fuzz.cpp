// Any request path the window asks for is served from the table or refused: never a crash, never
// an entry the table does not hold. The first input byte picks whether the entry's compressed
// bytes come from the fuzzer too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/asset_resolver.hpp"

namespace {

using holvanta::AssetTable;
using holvanta::EmbeddedAsset;

constexpr std::string_view kNoHashes[] = {"'sha256-x'"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // The brotli stream of "hi" (one metablock, uncompressed).
  static const std::string kHi("\x8f\x00\x80\x68\x69\x03", 6);
  const bool fuzz_bytes = data[0] & 1;
  const std::string_view brotli = fuzz_bytes ? rest : std::string_view(kHi);
  const EmbeddedAsset entries[] = {
      {"/a.js", "text/javascript", brotli, static_cast<size_t>(data[0] >> 1), {}},
      {"/index.html", "text/html", brotli, 2, kNoHashes},
  };
  const AssetTable table{entries, kNoHashes};
  const holvanta::ContentSecurityPolicy policy{};
  auto served = holvanta::serve_asset(table, rest, policy);
  if (served && !table.find(served->key)) std::abort();
  if (served && served->csp.has_value() != (served->key == "/index.html")) std::abort();
  (void)holvanta::percent_decode_lossy(rest);
  return 0;
}
