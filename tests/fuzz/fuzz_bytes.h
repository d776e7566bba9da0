// tests/fuzz/fuzz_bytes.h - turns a fuzzer's input into the driver's choices.
//
// Values are taken from the end of the input, one byte at a time, as few
// bytes as the range needs: a choice among 2 takes one byte, a choice among
// 1,000 takes two. The accumulated bytes are reduced into the range by
// remainder, and once the input runs out every choice is the range's low
// end. libFuzzer's mutations then map to small changes of single choices,
// and the committed corpus keeps its meaning only while this mapping stays
// as it is: changing it turns every corpus input into a different sequence
// of operations.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

class FUZZ_BYTES {
 public:
  FUZZ_BYTES(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), remaining_(size) {}

  std::size_t remaining() const { return remaining_; }

  // The lowest bit of one byte; false once the input is used up.
  bool take_bool() { return (take_in_range(0, UINT8_MAX) & 1) != 0; }

  // pre: low <= high. A value in low..high, from the bytes the range needs.
  long long take_in_range(long long low, long long high) {
    const std::uint64_t range = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    std::uint64_t value = 0;
    unsigned bits = 0;
    while (bits < 64 && (range >> bits) != 0 && remaining_ != 0) {
      --remaining_;
      value = (value << CHAR_BIT) | bytes_[remaining_];
      bits += CHAR_BIT;
    }
    if (range != UINT64_MAX) value %= range + 1;
    // Unsigned arithmetic wraps where low + value would overflow a signed
    // sum; the result is in low..high all the same.
    return static_cast<long long>(static_cast<std::uint64_t>(low) + value);
  }

 private:
  const std::uint8_t* bytes_;
  std::size_t remaining_;
};
