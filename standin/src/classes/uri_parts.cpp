/*
 * Splits a URI text into UriParts, writes such parts back as text and derives single values from
 * them. ParseUri carries the main path: platform forms are rewritten, characters the RFC 3986
 * parser refuses are escaped and remembered, liburiparser marks the component ranges, and the
 * Presenter turns those ranges back into text. ResolveUri joins a reference with its base as text
 * and sends the result through ParseUri again, so both give parts in the same normal form. The
 * readers further down rely on that form, for instance on a port short enough to convert without
 * overflow. There is no shared mutable state.
 */
#include "classes/uri_parts.h"

#include <uriparser/Uri.h>

#include <array>
#include <vector>

namespace standin::classes {
namespace {

// These tests know ASCII only and ignore the locale, so a byte of a multi-byte UTF-8 character is
// never taken for a letter or digit, even where char is signed.
bool IsAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHex(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Needs a character that passed IsHex. Setting bit 0x20 folds upper case to lower, so 'C' becomes
// 'c' and gives 2 + 10 = 12.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Schemes with the platform's special treatment: backslashes in the path are slashes,
// spaces and unsafe characters are percent-encoded, numeric hosts are expanded, default
// ports are dropped and the display form hides the user info.
bool IsWellKnown(std::string_view scheme) {
    return scheme == "file" || scheme == "ftp" || scheme == "http" || scheme == "https" ||
           scheme == "telnet";
}

// No value is given for "file", although it is well known, so Authority writes a port on a file
// URI as it stands.
std::optional<std::int32_t> DefaultPort(std::string_view scheme) {
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    if (scheme == "ftp") return 21;
    if (scheme == "telnet") return 23;
    return std::nullopt;
}

// The scheme the text starts with, in lower case; empty when it has none.
std::string LeadingScheme(std::string_view text) {
    if (text.empty() || !IsAlpha(text[0])) return {};
    std::size_t i = 1;
    while (i < text.size() && (IsAlpha(text[i]) || IsDigit(text[i]) || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.'))
        ++i;
    // The run of scheme characters must end at a colon: "a/b:c" stops at the slash and has no
    // scheme, which lets ResolveUri treat it as a relative path.
    if (i == text.size() || text[i] != ':') return {};
    return Lower(text.substr(0, i));
}

// "X:" or "X|" alone or before a '/', '?' or '#'.
bool StartsWithDrive(std::string_view text) {
    return text.size() >= 2 && IsAlpha(text[0]) && (text[1] == ':' || text[1] == '|') &&
           (text.size() == 2 || text[2] == '/' || text[2] == '?' || text[2] == '#');
}

// A host path written as a URI path: slashes for backslashes, and the characters that would
// end or break the path (%, ?, #) encoded, as they belong to the file name.
std::string FilePathAsUriPath(std::string_view path) {
    std::string text;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '\\') {
            // A '%' that already starts a valid escape is kept, so "a%20b" stays as it is while
            // "100%.txt" becomes "100%25.txt".
            text += '/';
        } else if (c == '%' && !(i + 2 < path.size() && IsHex(path[i + 1]) && IsHex(path[i + 2]))) {
            text += "%25";
        } else if (c == '?') {
            text += "%3F";
        } else if (c == '#') {
            text += "%23";
        } else {
            text += c;
        }
    }
    return text;
}

// The platform's forms that are no RFC 3986 text, rewritten as the file: URI they stand for;
// other texts with a well-known scheme get slashes for the backslashes of their path.
std::string Canonical(std::string_view raw) {
    // This must come before the scheme test, because the drive letter of C:\dir would otherwise
    // pass for a scheme "c". As a result every one-letter scheme is read as a drive.
    if (raw.size() >= 2 && IsAlpha(raw[0]) && raw[1] == ':')  // a drive: `C:\dir`, `a:`
        return "file:///" + FilePathAsUriPath(raw);
    if (raw.size() > 2 && raw[0] == '\\' && raw[1] == '\\' && raw[2] != '\\' && raw[2] != '/')
        return "file://" + FilePathAsUriPath(raw.substr(2));  // `\\server\share\file`

    const std::string scheme = LeadingScheme(raw);
    std::string text(raw);
    if (!IsWellKnown(scheme)) return text;
    // Backslashes after the first '?' or '#' belong to the query or fragment and stay. With
    // neither present, end is npos and the size bound alone stops the loop.
    const std::size_t end = text.find_first_of("?#");
    for (std::size_t i = 0; i < text.size() && i < end; ++i)
        if (text[i] == '\\') text[i] = '/';
    if (scheme == "file") {
        // `file://C:/dir` and `file://C|/dir` name a drive, not a host.
        const std::string_view rest = std::string_view(text).substr(scheme.size() + 1);
        if (rest.substr(0, 2) == "//" && StartsWithDrive(rest.substr(2)))
            text = "file:///" + std::string(1, rest[2]) + ":" + std::string(rest.substr(4));
        else if (rest.substr(0, 3) == "///" && StartsWithDrive(rest.substr(3)))
            text[scheme.size() + 1 + 4] = ':';
    }
    return text;
}

// What was percent-encoded only so that the RFC 3986 parser takes the text.
enum class Added : std::uint8_t { None, NonAscii, Unsafe, Control };

struct Prepared {
    std::string text;
    std::vector<Added> added;  // at the '%' of each escape the preparation made
};

// Keeps text and added the same length, one entry per output byte, because Presenter indexes added
// by an offset into text. A '%' in the input is not escaped again and is marked None, so the
// caller's own escapes can be told from those made here. Example: the two bytes of a raw "é"
// become "%C3%A9", with NonAscii at both '%' signs.
Prepared PrepareForParser(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kUnsafe = " \"<>\\^`{|}";
    Prepared prepared;
    prepared.text.reserve(text.size());
    prepared.added.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        Added kind = Added::None;
        if (byte >= 0x80)
            kind = Added::NonAscii;
        else if (byte < 0x20 || byte == 0x7F)
            kind = Added::Control;
        else if (kUnsafe.find(c) != std::string_view::npos)
            kind = Added::Unsafe;
        if (kind == Added::None) {
            prepared.text += c;
            prepared.added.push_back(Added::None);
            continue;
        }
        // The high four bits come first: a space, 0x20, gives "%20". Only the '%' carries the
        // kind; its two digits are marked None.
        prepared.text += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
        prepared.added.insert(prepared.added.end(), {kind, Added::None, Added::None});
    }
    return prepared;
}

enum class Component { UserInfo, Host, Path, Query, Fragment };

// Turns parsed ranges back into component texts: raw non-ASCII, and spaces and unsafe
// characters raw too except in the user info, host and path of the well-known schemes.
class Presenter {
public:
    // Holds a reference only, so the Prepared must outlive the Presenter.
    Presenter(const Prepared& prepared, bool wellKnown)
        : prepared_(prepared), wellKnown_(wellKnown) {}

    std::string operator()(const UriTextRangeA& range, Component component) const {
        const char* begin = prepared_.text.data();
        const char* end = begin + prepared_.text.size();
        if (range.first == nullptr || range.first == range.afterLast) return {};
        // Such a range has no entries in added, and an offset computed from begin would be
        // meaningless, so it is copied unchanged.
        if (range.first < begin || range.afterLast > end)  // the parser's own constant
            return std::string(range.first, range.afterLast);
        const bool keepEncoded =
            wellKnown_ && (component == Component::UserInfo || component == Component::Host ||
                           component == Component::Path);
        std::string text;
        text.reserve(static_cast<std::size_t>(range.afterLast - range.first));
        for (const char* p = range.first; p < range.afterLast; ++p) {
            const Added kind = prepared_.added[static_cast<std::size_t>(p - begin)];
            // Control characters are restored nowhere, so they stay as escapes in every component.
            // An escape the caller wrote has kind None and is copied as it was.
            const bool restore = kind == Added::NonAscii || (kind == Added::Unsafe && !keepEncoded);
            if (restore && p + 2 < range.afterLast) {
                text += static_cast<char>(HexValue(p[1]) << 4 | HexValue(p[2]));
                // Steps over the two digits just consumed; the loop's own increment passes the
                // '%'.
                p += 2;
            } else {
                text += *p;
            }
        }
        return text;
    }

private:
    const Prepared& prepared_;
    bool wellKnown_;
};

// Owns the parser's result for one text. The ranges in uri() point into that text, which must
// therefore outlive this object and stay unchanged.
class ParsedUri {
public:
    explicit ParsedUri(const std::string& text) {
        const char* error = nullptr;
        ok_ = uriParseSingleUriExA(&uri_, text.data(), text.data() + text.size(), &error) ==
              URI_SUCCESS;
    }
    // A copy would share the parser's allocations and free them twice.
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;
    ~ParsedUri() {
        // After a failed parse liburiparser has already released what it allocated, so only a
        // successful result is freed here.
        if (ok_) uriFreeUriMembersA(&uri_);
    }
    bool ok() const noexcept { return ok_; }
    const UriUriA& uri() const noexcept { return uri_; }

private:
    UriUriA uri_{};
    bool ok_ = false;
};

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    // Removes the last segment together with its slash: "/a/b" becomes "/a". With no slash left
    // the output becomes empty, so surplus ".." segments stop at the root.
    auto dropLastSegment = [&output] {
        const std::size_t slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.substr(0, 3) == "../") {
            input.remove_prefix(3);
        } else if (input.substr(0, 2) == "./" || input.substr(0, 3) == "/./") {
            // Two characters go in both cases: "./" disappears, while "/./" leaves its last slash
            // to begin the next segment.
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.substr(0, 4) == "/../") {
            input.remove_prefix(3);
            dropLastSegment();
        } else if (input == "/..") {
            input = "/";
            dropLastSegment();
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // The search starts at 1 to pass the segment's own leading slash. For "/a/b/../c" the
            // output grows to "/a/b", the "/../" cuts it to "/a", and "/c" makes it "/a/c".
            const std::size_t next = input.find('/', 1);
            output += input.substr(0, next);
            input = next == std::string_view::npos ? std::string_view{} : input.substr(next);
        }
    }
    return output;
}

// Dot segments removed; a drive ("/C:") is the root of a file path and stays.
std::string NormalisedPath(const std::string& scheme, const std::string& path) {
    // A path without a leading slash, as in mailto:a/../b, has no root to resolve against and is
    // left as written.
    if (path.empty() || path[0] != '/') return path;
    // Setting "/C:" aside keeps ".." from removing the drive: "/C:/../x" gives "/C:/x". The test
    // guarantees at least three characters, so path[2] exists.
    if (scheme == "file" && StartsWithDrive(std::string_view(path).substr(1)) && path[2] == ':')
        return path.substr(0, 3) + RemoveDotSegments(std::string_view(path).substr(3));
    return RemoveDotSegments(path);
}

// "1" -> "0.0.0.1", "1.2" -> "1.0.0.2": the numeric host forms of the classic address parser.
std::optional<std::string> ExpandedIpv4(const std::string& host) {
    if (host.empty() || host.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = host.find('.', start);
        const std::string part = host.substr(start, dot == std::string::npos ? dot : dot - start);
        // Refuses empty parts ("1..2", "1."), a fifth part, and parts of more than ten digits,
        // which keeps stoull from overflowing.
        if (part.empty() || part.size() > 10 || parts.size() == 4) return std::nullopt;
        parts.push_back(std::stoull(part));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // The last part fills all the bytes that the earlier ones leave: 32 bits when alone, 24 after
    // one part, 8 after three. For "1.2" that is 1 << 24 | 2, printed as 1.0.0.2.
    const std::size_t lastBits = 8 * (5 - parts.size());
    std::uint64_t address = 0;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] > 255) return std::nullopt;
        address |= parts[i] << (24 - 8 * i);
    }
    if (parts.back() >= (std::uint64_t{1} << lastBits)) return std::nullopt;
    address |= parts.back();
    return std::to_string(address >> 24 & 0xFF) + "." + std::to_string(address >> 16 & 0xFF) + "." +
           std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::string Authority(const UriParts& parts, bool withUserInfo) {
    std::string text;
    if (withUserInfo && parts.userInfo) text += *parts.userInfo + "@";
    text += parts.host;
    if (parts.port) {
        const auto defaultPort = DefaultPort(parts.scheme);
        // A scheme without a default keeps its port exactly as written, even a bare ':'. Otherwise
        // an empty port or the default is dropped and leading zeros go: http with "0080" shows no
        // port, with "08080" it shows ":8080".
        if (!defaultPort) {
            text += ":" + *parts.port;
        } else if (!parts.port->empty() && std::stoi(*parts.port) != *defaultPort) {
            text += ":" + std::to_string(std::stoi(*parts.port));
        }
    }
    return text;
}

std::string Compose(const UriParts& parts, bool withUserInfo) {
    std::string text = parts.scheme + ":";
    if (parts.hasAuthority) text += "//" + Authority(parts, withUserInfo);
    text += parts.path;
    if (parts.query) text += "?" + *parts.query;
    if (parts.fragment) text += "#" + *parts.fragment;
    return text;
}

std::optional<std::string> PercentDecodedSegment(std::string_view segment) {
    std::string decoded;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size() && IsHex(segment[i + 1]) &&
            IsHex(segment[i + 2])) {
            decoded += static_cast<char>(HexValue(segment[i + 1]) << 4 | HexValue(segment[i + 2]));
            i += 2;
        } else {
            decoded += segment[i];
        }
    }
    // Checked after decoding, since "%2e%2e" or "%2F" would otherwise bring in a parent step or a
    // separator that the dot-segment removal never saw.
    if (decoded == "." || decoded == ".." || decoded.find('/') != std::string::npos ||
        decoded.find('\0') != std::string::npos)
        return std::nullopt;
    return decoded;
}

}  // namespace

std::optional<UriParts> ParseUri(std::string_view raw) {
    // Must come before the preparation, which would turn a NUL into the well-formed escape "%00".
    if (raw.find('\0') != std::string_view::npos) return std::nullopt;
    // A named local, because both the parsed ranges and the Presenter point into it until the
    // function returns.
    const Prepared prepared = PrepareForParser(Canonical(raw));
    const ParsedUri parsed(prepared.text);
    if (!parsed.ok()) return std::nullopt;
    const UriUriA& uri = parsed.uri();
    // The parser also accepts relative references such as "a/b"; without a scheme they are not
    // absolute URIs.
    if (uri.scheme.first == nullptr) return std::nullopt;

    UriParts parts;
    parts.scheme = Lower(std::string_view(
        uri.scheme.first, static_cast<std::size_t>(uri.scheme.afterLast - uri.scheme.first)));
    const bool wellKnown = IsWellKnown(parts.scheme);
    const Presenter present(prepared, wellKnown);

    parts.hasAuthority = uri.hostText.first != nullptr;
    if (uri.userInfo.first != nullptr) parts.userInfo = present(uri.userInfo, Component::UserInfo);
    if (uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr) {
        // The parser's host text leaves out the brackets of an IP literal, so they are put back
        // here.
        parts.host = "[" + Lower(present(uri.hostText, Component::Host)) + "]";
        parts.isIpHost = true;
    } else if (parts.hasAuthority) {
        parts.host = Lower(present(uri.hostText, Component::Host));
        parts.isIpHost = uri.hostData.ip4 != nullptr;
        if (wellKnown) {
            // Catches short numeric forms such as "1.2", which the parser reports as a name rather
            // than an IPv4 address.
            if (auto expanded = ExpandedIpv4(parts.host)) {
                parts.host = std::move(*expanded);
                parts.isIpHost = true;
            }
        }
    }
    if (uri.portText.first != nullptr) {
        std::string port(uri.portText.first, uri.portText.afterLast);
        // The length test comes first so that stoi only sees five digits at most. It counts
        // leading zeros too, so "000080" is refused although its value is 80. An empty port
        // passes.
        if (port.size() > 5 || (!port.empty() && std::stoi(port) > 65535)) return std::nullopt;
        parts.port = std::move(port);
    }

    std::string path;
    bool first = true;
    for (const UriPathSegmentA* segment = uri.pathHead; segment != nullptr;
         segment = segment->next) {
        // The parser gives segments without slashes. The first one gets a slash only after an
        // authority or in a rooted path: "x:/a/b" gives "/a/b", "mailto:a/b" gives "a/b".
        if (!first || parts.hasAuthority || uri.absolutePath) path += '/';
        path += present(segment->text, Component::Path);
        first = false;
    }
    if (parts.hasAuthority && path.empty()) path = "/";
    parts.path = NormalisedPath(parts.scheme, path);

    if (uri.query.first != nullptr) parts.query = present(uri.query, Component::Query);
    if (uri.fragment.first != nullptr) parts.fragment = present(uri.fragment, Component::Fragment);
    return parts;
}

std::optional<UriParts> ResolveUri(const UriParts& base, std::string_view relative) {
    // The reference stands alone here and the base is ignored. A drive path such as C:\dir also
    // comes this way, since "c" reads as a scheme.
    if (!LeadingScheme(relative).empty()) return ParseUri(relative);
    if (relative.substr(0, 2) == "//") return ParseUri(base.scheme + ":" + std::string(relative));

    const std::size_t pathEnd = relative.find_first_of("?#");
    const std::string_view path = relative.substr(0, pathEnd);
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
    if (pathEnd != std::string_view::npos) {
        std::string_view rest = relative.substr(pathEnd);
        // The fragment is cut off first, because a '?' after the '#' belongs to it: "#c?d" has the
        // fragment "c?d" and no query.
        const std::size_t hash = rest.find('#');
        if (hash != std::string_view::npos) {
            fragment = rest.substr(hash + 1);
            rest = rest.substr(0, hash);
        }
        if (!rest.empty()) query = rest.substr(1);
    }

    std::string target = base.scheme + ":";
    if (base.hasAuthority) target += "//" + Authority(base, true);
    if (path.empty()) {
        target += base.path;
        if (!query && base.query) target += "?" + *base.query;
    } else if (path[0] == '/') {
        target += path;
    } else {
        // Replaces the base's last segment: "/a/b" with "c" gives "/a/c".
        const std::size_t slash = base.path.rfind('/');
        target += (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1));
        target += path;
    }
    if (query) target += "?" + std::string(*query);
    if (fragment) target += "#" + std::string(*fragment);
    // Parsing the joined text removes its dot segments and escapes again what the base's parts
    // hold raw. With the path "/a/b", "../c" is joined as "/a/../c" and ends as "/c".
    return ParseUri(target);
}

std::string AbsoluteUri(const UriParts& parts) {
    return Compose(parts, true);
}

std::string DisplayUri(const UriParts& parts) {
    return Compose(parts, !IsWellKnown(parts.scheme));
}

std::optional<std::int32_t> PortOf(const UriParts& parts) {
    // The conversion cannot overflow for parts from ParseUri, which limits the port to 65535. A
    // bare ':' counts as no port and gives the default.
    if (parts.port && !parts.port->empty()) return std::stoi(*parts.port);
    return DefaultPort(parts.scheme);
}

std::optional<std::string> UserNameOf(const UriParts& parts) {
    if (!parts.userInfo) return std::nullopt;
    return parts.userInfo->substr(0, parts.userInfo->find(':'));
}

std::optional<std::string> PasswordOf(const UriParts& parts) {
    if (!parts.userInfo) return std::nullopt;
    // Only the first colon separates, so "u:p:q" has the password "p:q". "u:" has an empty
    // password, while "u" has none.
    const std::size_t colon = parts.userInfo->find(':');
    if (colon == std::string::npos) return std::nullopt;
    return parts.userInfo->substr(colon + 1);
}

std::optional<std::string> DomainOf(const UriParts& parts) {
    if (parts.isIpHost || parts.host.empty()) return std::nullopt;
    const std::size_t last = parts.host.rfind('.');
    // A host with a single label has no domain. The test for 0 also keeps last - 1 from wrapping
    // round.
    if (last == std::string::npos || last == 0) return std::nullopt;
    const std::size_t previous = parts.host.rfind('.', last - 1);
    return previous == std::string::npos ? parts.host : parts.host.substr(previous + 1);
}

std::optional<std::string> ExtensionOf(const UriParts& parts) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path counts as the
    // segment.
    const std::string_view segment = std::string_view(parts.path).substr(parts.path.rfind('/') + 1);
    const std::size_t dot = segment.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return std::string(segment.substr(dot));
}

std::optional<std::string> LocalFilePath(const UriParts& parts) {
    // An empty user info or a bare ':' also counts as present and refuses the URI.
    if (parts.scheme != "file" || parts.userInfo || parts.port) return std::nullopt;
    if (!parts.host.empty() && parts.host != "localhost") return std::nullopt;
    if (parts.path.empty() || parts.path[0] != '/') return std::nullopt;

    std::string path;
    std::string_view rest = std::string_view(parts.path).substr(1);
    for (;;) {
        const std::size_t slash = rest.find('/');
        // The path is split before decoding, so an encoded slash cannot pass for a separator.
        const auto segment = PercentDecodedSegment(rest.substr(0, slash));
        if (!segment) return std::nullopt;
        path += "/" + *segment;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // "/C:/dir/x" loses its leading slash and becomes "C:/dir/x". The test runs on the decoded
    // text, so a drive written as "C%3A" is recognised as well.
    if (StartsWithDrive(std::string_view(path).substr(1)) && path[2] == ':') path.erase(0, 1);
    return path;
}

}  // namespace standin::classes
