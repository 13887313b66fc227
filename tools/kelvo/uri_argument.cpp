/*
 * Leaves URIs alone and turns file paths into file: URIs, by making the path absolute,
 * percent-encoding its bytes and adding the prefix that fits its root.
 */
#include "uri_argument.h"

#include <filesystem>

namespace kelvo::tool {
namespace {

bool IsAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string PercentEncoded(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // Unsigned, so that the shift below gives an index from 0 to 15: byte 0xC3 becomes %C3. A
        // '%' in a file name is encoded too, as %25.
        const auto byte = static_cast<unsigned char>(c);
        if (IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' ||
            c == ':') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace

bool HasScheme(std::string_view text) {
    if (text.empty() || !IsAlpha(text[0])) return false;
    std::size_t at = 1;
    while (at < text.size() && (IsAlpha(text[at]) || IsDigit(text[at]) || text[at] == '+' ||
                                text[at] == '-' || text[at] == '.'))
        ++at;
    return at >= 2 && at < text.size() && text[at] == ':';
}

std::string UriArgument(const std::string& text) {
    if (text.empty() || HasScheme(text)) return text;
    // The char8_t text makes std::filesystem read the bytes as UTF-8 on every platform.
    const std::u8string utf8(text.begin(), text.end());
    // Works on the text alone: in /tmp/a, "../x" becomes /tmp/x, whether or not it exists.
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::path(utf8)).lexically_normal();
    const std::u8string generic = absolute.generic_u8string();
    const std::string path(generic.begin(), generic.end());
    // "/tmp/x" gives file:///tmp/x; "//server/share/x" (UNC) file://server/share/x;
    // "C:/pkg/x" file:///C:/pkg/x.
    if (path.rfind("//", 0) == 0) return "file:" + PercentEncoded(path);
    if (path.rfind('/', 0) == 0) return "file://" + PercentEncoded(path);
    return "file:///" + PercentEncoded(path);
}

}  // namespace kelvo::tool
