// A fuzzer's bytes read as the arguments of one call: a few flag bytes, then texts of 16-bit
// units (little-endian pairs) cut at each U+FFFF, which no text of interest needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next byte; 0 once the input is used up.
    std::uint8_t Byte();
    // The rest of the input as texts; at least `count` of them (missing ones are empty).
    std::vector<std::u16string> Texts(std::size_t count);
    // The rest of the input as bytes.
    std::string Rest();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Stops the run with a message: the fuzzer records the input as a crash.
[[noreturn]] void Broken(const char* what);

}  // namespace kelvo::fuzz
