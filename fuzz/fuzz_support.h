// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the fuzz harnesses share: reading a fuzz input piece by piece, and a
// check that stops the run loudly, so that libFuzzer and the replay program
// both report a broken property as a crash with its place.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

[[noreturn]] inline void fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, condition);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::fail(#condition, __FILE__, __LINE__))

using Bytes = std::span<const std::uint8_t>;

// Takes values from the front of an input; past its end every value reads as
// zero, so a short input is still a complete one.
class Reader {
 public:
  explicit Reader(Bytes bytes) : bytes_(bytes) {}

  bool empty() const { return position_ >= bytes_.size(); }
  std::size_t remaining() const { return bytes_.size() - position_; }

  std::uint8_t byte() { return empty() ? 0 : bytes_[position_++]; }

  template <typename Unsigned>
  Unsigned little() {
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
      value |= static_cast<Unsigned>(Unsigned{byte()} << (8 * i));
    return value;
  }

  Bytes take(std::size_t count) {
    const std::size_t taken = count < remaining() ? count : remaining();
    const Bytes part = bytes_.subspan(position_, taken);
    position_ += taken;
    return part;
  }

  Bytes rest() { return take(remaining()); }

 private:
  Bytes bytes_;
  std::size_t position_ = 0;
};

inline std::string text(Bytes bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Cuts `bytes` at every occurrence of `separator`: n separators give n + 1 parts.
// A separator keeps mutations local, where length fields would shift every later
// part whenever one byte is inserted.
inline std::vector<Bytes> splitAt(Bytes bytes, std::string_view separator) {
  std::vector<Bytes> parts;
  std::size_t start = 0;
  std::size_t position = 0;
  while (position + separator.size() <= bytes.size()) {
    bool match = true;
    for (std::size_t i = 0; i < separator.size() && match; ++i)
      match = bytes[position + i] == static_cast<std::uint8_t>(separator[i]);
    if (match) {
      parts.push_back(bytes.subspan(start, position - start));
      position += separator.size();
      start = position;
    } else {
      ++position;
    }
  }
  parts.push_back(bytes.subspan(start));
  return parts;
}

}  // namespace fuzz
