// Any text frame the realtime server (or someone in its place) sends is classified without a crash,
// and only a ring yields job bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sync/realtime_protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto frame = holvanta::classify_realtime_message(text);
  if (frame.kind == holvanta::ClassifiedFrame::Kind::Ring) {
    if (holvanta::ring_bits(frame.text) == 0) std::abort();  // a ring always wakes some job
  }
  (void)holvanta::device_topic(text);
  (void)holvanta::realtime_socket_url(text, "key");
  return 0;
}
