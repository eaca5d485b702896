// Reads a fuzzer's input as a stream of small decisions; past the end every read answers zero or
// nothing, so any input, however short, is a complete program of decisions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace holvanta::fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
  }
  // A string of up to `max` bytes, its length taken from the input.
  std::string text(size_t max) {
    const size_t n = std::min<size_t>(byte() % (max + 1), size_ - std::min(pos_, size_));
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  // The same, as text that JSON can carry: bytes past ASCII become whole UTF-8 characters.
  std::string utf8_text(size_t max) {
    static const char* const wide[] = {"\xc3\xa7",     "\xc4\x9f",     "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                       "\xef\xbf\xbd", "\xe2\x80\xae", "\xef\xbb\xbf"};
    std::string out;
    for (char ch : text(max)) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += wide[c % std::size(wide)];
      }
    }
    return out;
  }
  std::string_view rest() {
    if (pos_ >= size_) return {};
    std::string_view out(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
    pos_ = size_;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace holvanta::fuzz
