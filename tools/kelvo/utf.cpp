/*
 * Converts between the UTF-8 of the command line and the UTF-16 of the library. The two directions
 * treat bad input differently: ToWide throws a UsageError that names the argument, while ToUtf8
 * puts a replacement character in its place, so that output can still be shown. Both go through
 * whole code points, which the two Append helpers write out.
 */
#include "utf.h"

#include <cstdint>

#include "usage_error.h"

namespace kelvo::tool {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

void AppendUtf16(Wide& out, char32_t code) {
    if (code < 0x10000) {
        out.push_back(static_cast<kelvoChar>(code));
    } else {
        // U+1F600 leaves 0xF600, whose upper bits give 0xD83D and whose low ten bits give 0xDE00.
        code -= 0x10000;
        out.push_back(static_cast<kelvoChar>(0xD800 + (code >> 10)));
        out.push_back(static_cast<kelvoChar>(0xDC00 + (code & 0x3FF)));
    }
}

}  // namespace

Wide ToWide(std::string_view utf8, std::string_view what) {
    Wide out;
    // Enough for any input: one to three bytes give one unit, and four bytes give two.
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t least = 0;  // the smallest code that needs this many bytes (no overlong forms)
        if (lead < 0x80) {
            length = 1, code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            throw UsageError(std::string(what) + " is not valid UTF-8");
        }
        // Must come before the loop, which reads the following bytes without a bounds check of its
        // own.
        if (at + length > utf8.size()) throw UsageError(std::string(what) + " is not valid UTF-8");
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(utf8[at + i]);
            if ((next & 0xC0) != 0x80) throw UsageError(std::string(what) + " is not valid UTF-8");
            code = (code << 6) | (next & 0x3F);
        }
        // Bytes C0 80 decode to 0, below the least of 0x80, and are refused as overlong. Surrogate
        // codes are refused because they are no characters in UTF-8.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            throw UsageError(std::string(what) + " is not valid UTF-8");
        AppendUtf16(out, code);
        at += length;
    }
    return out;
}

std::string ToUtf8(std::basic_string_view<kelvoChar> utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t at = 0; at < utf16.size(); ++at) {
        // Passing through 16 unsigned bits keeps a signed character type from extending its sign.
        const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(utf16[at]));
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < utf16.size()) {
            const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(utf16[at + 1]));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // The reverse of AppendUtf16: 0xD83D and 0xDE00 give 0x1F600. The extra step skips
                // the low half.
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++at;
                continue;
            }
        }
        // A surrogate that reaches this line has no partner.
        AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
    }
    return out;
}

std::string ToUtf8(const kelvoChar* utf16) {
    return utf16 == nullptr ? std::string() : ToUtf8(std::basic_string_view<kelvoChar>(utf16));
}

}  // namespace kelvo::tool
