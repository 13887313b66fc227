/*
 * Reads a fuzzer's bytes front to back through one position, at_, so successive calls take
 * successive parts; Texts and Rest both use up whatever is left.
 */
#include "fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>

namespace kelvo::fuzz {

std::uint8_t Input::Byte() {
    return at_ < size_ ? data_[at_++] : 0;
}

// The bytes 41 00 FF FF 42 00 give two texts, "A" and "B"; a single byte left over at the end is
// dropped.
std::vector<std::u16string> Input::Texts(std::size_t count) {
    std::vector<std::u16string> texts(1);
    for (; at_ + 1 < size_; at_ += 2) {
        const auto unit = static_cast<char16_t>(data_[at_] | data_[at_ + 1] << 8);
        if (unit == 0xFFFF)
            texts.emplace_back();
        else
            texts.back().push_back(unit);
    }
    at_ = size_;
    if (texts.size() < count) texts.resize(count);
    return texts;
}

std::string Input::Rest() {
    std::string rest(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
    at_ = size_;
    return rest;
}

void Broken(const char* what) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

}  // namespace kelvo::fuzz
