// A value from a package file, quoted for a message and cut short: the file decides its length,
// the message must not.
#pragma once

#include <string>
#include <string_view>

namespace standin::package_file {

inline std::string QuotedValue(std::string_view value) {
    constexpr std::size_t kShown = 64;
    if (value.size() <= kShown) return "\"" + std::string(value) + "\"";
    std::size_t cut = kShown;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + std::string(value.substr(0, cut)) + "...\"";
}

}  // namespace standin::package_file
