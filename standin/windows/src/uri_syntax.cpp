/*
 * Splits a URI reference into text ranges that point into the caller's buffer, so the buffer must
 * outlive the result. The parser looks for a scheme, cuts off the query and fragment, and then
 * divides what lies between into authority and path. Its steps return null on success and a
 * pointer into the text on failure, which ends the parse at once. Path segments and numeric
 * addresses are heap objects owned by the result: a failed parse frees them itself, while after a
 * successful one the caller must call uriFreeUriMembersA.
 */
#include "uri_syntax.h"

#include <cstring>
#include <new>
#include <string_view>

namespace {

bool IsAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHex(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsUnreserved(char c) {
    return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool IsSubDelim(char c) {
    // strchr also finds the terminator of its string, so without the second test a zero character
    // would count as a delimiter.
    return std::strchr("!$&'()*+,;=", c) != nullptr && c != '\0';
}

// Every character of [p, end) is `allowed` or starts a well-formed percent escape.
template <class Allowed>
bool AllAllowed(const char* p, const char* end, Allowed allowed) {
    while (p < end) {
        if (*p == '%') {
            // The length test comes first, so that p[1] and p[2] are read only inside the range; a
            // text ending in "%4" fails here.
            if (end - p < 3 || !IsHex(p[1]) || !IsHex(p[2])) return false;
            p += 3;
        } else if (allowed(*p)) {
            ++p;
        } else {
            return false;
        }
    }
    return true;
}

bool IsPchar(char c) {
    return IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '@';
}

// dec-octet "." dec-octet "." dec-octet "." dec-octet, without leading zeros.
bool ParseIpv4(std::string_view text, unsigned char out[4]) {
    int part = 0;
    std::size_t i = 0;
    while (part < 4) {
        const std::size_t start = i;
        unsigned value = 0;
        // Taking at most three digits keeps value small. A fourth digit is left unread and then
        // fails as a missing '.' or as trailing text.
        while (i < text.size() && IsDigit(text[i]) && i - start < 3)
            value = value * 10 + static_cast<unsigned>(text[i++] - '0');
        const std::size_t digits = i - start;
        // "0" passes, while "01" fails for its leading zero and "256" for its value.
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
        out[part++] = static_cast<unsigned char>(value);
        if (part < 4) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    return i == text.size();
}

// RFC 3986's IPv6address: eight 16-bit groups, one "::" for a run of zero groups, the last
// two groups possibly written as an IPv4 address.
bool ParseIpv6(std::string_view text, unsigned char out[16]) {
    unsigned short groups[8] = {};
    int count = 0;
    // The number of groups written before the "::", or -1 while none has been seen.
    int gap = -1;
    std::size_t i = 0;
    // A leading "::" is consumed here because the loop expects each round to start with a group. A
    // single leading ':' has no valid reading.
    if (text.substr(0, 2) == "::") {
        gap = 0;
        i = 2;
    } else if (!text.empty() && text[0] == ':') {
        return false;
    }
    while (i < text.size()) {
        // Refuses a ninth group before it could be stored past the end of the array.
        if (count == 8) return false;
        const std::size_t start = i;
        while (i < text.size() && IsHex(text[i]) && i - start < 4) ++i;
        if (i < text.size() && text[i] == '.') {  // an IPv4 tail
            unsigned char tail[4];
            if (count > 6 || !ParseIpv4(text.substr(start), tail)) return false;
            groups[count++] = static_cast<unsigned short>(tail[0] << 8 | tail[1]);
            groups[count++] = static_cast<unsigned short>(tail[2] << 8 | tail[3]);
            i = text.size();
            break;
        }
        if (i == start) return false;
        unsigned value = 0;
        // Setting bit 0x20 turns an upper-case letter into lower case, so 'F' and 'f' both give
        // 15.
        for (std::size_t k = start; k < i; ++k)
            value =
                value * 16 + static_cast<unsigned>(IsDigit(text[k]) ? text[k] - '0'
                                                                    : (text[k] | 0x20) - 'a' + 10);
        groups[count++] = static_cast<unsigned short>(value);
        if (i == text.size()) break;
        if (text[i] != ':') return false;
        ++i;
        if (i < text.size() && text[i] == ':') {
            // A second "::" would leave the length of each zero run undetermined.
            if (gap >= 0) return false;
            gap = count;
            ++i;
        } else if (i == text.size()) {
            return false;  // a single trailing ':'
        }
    }
    // Without "::" all eight groups must be written; with it at most seven, so that it stands for
    // at least one group.
    if (gap < 0 ? count != 8 : count > 7) return false;
    unsigned short full[8] = {};
    // Groups before the gap keep their index and those after it move to the end. For "fe80::1",
    // gap is 1 and count is 2, so group 0 stays at 0 and group 1 goes to 8 - 2 + 1 = 7; the rest
    // stay zero.
    for (int k = 0; k < count; ++k) full[gap < 0 || k < gap ? k : 8 - count + k] = groups[k];
    for (int k = 0; k < 8; ++k) {
        out[2 * k] = static_cast<unsigned char>(full[k] >> 8);
        out[2 * k + 1] = static_cast<unsigned char>(full[k] & 0xFF);
    }
    return true;
}

// "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
bool IsIpFuture(std::string_view text) {
    // The shortest valid form has four characters, such as "v1.a".
    if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V')) return false;
    std::size_t i = 1;
    while (i < text.size() && IsHex(text[i])) ++i;
    if (i == 1 || i >= text.size() || text[i] != '.' || i + 1 == text.size()) return false;
    for (++i; i < text.size(); ++i)
        if (!IsUnreserved(text[i]) && !IsSubDelim(text[i]) && text[i] != ':') return false;
    return true;
}

// Serves one parse of one text. Components are stored in uri_ as they are found, so after a
// failure it is partly filled and must still be freed.
class Parser {
public:
    Parser(UriUriA& uri, const char* first, const char* afterLast)
        : uri_(uri), p_(first), end_(afterLast) {}

    const char* Run() {
        const char* rest = p_;
        const char* scheme = ScanScheme();
        if (scheme != nullptr) {
            uri_.scheme = {p_, scheme};
            rest = scheme + 1;
        }
        const char* pathEnd = Find(rest, "?#");
        const char* afterPath = pathEnd;
        if (pathEnd < end_ && *pathEnd == '?') {
            const char* queryEnd = Find(pathEnd + 1, "#");
            uri_.query = {pathEnd + 1, queryEnd};
            if (!AllAllowed(pathEnd + 1, queryEnd, IsQueryChar)) return pathEnd + 1;
            afterPath = queryEnd;
        }
        if (afterPath < end_) {  // '#'
            uri_.fragment = {afterPath + 1, end_};
            if (!AllAllowed(afterPath + 1, end_, IsQueryChar)) return afterPath + 1;
        }

        const char* path = rest;
        if (pathEnd - rest >= 2 && rest[0] == '/' && rest[1] == '/') {
            const char* authorityEnd = Find(rest + 2, "/", pathEnd);
            if (const char* bad = Authority(rest + 2, authorityEnd)) return bad;
            path = authorityEnd;
        } else if (scheme == nullptr) {
            // A relative path's first segment holds no ':' (it would read as a scheme).
            const char* firstEnd = Find(path, "/", pathEnd);
            // "1a:b" has no scheme, as a scheme starts with a letter, and fails here; "./1a:b"
            // passes because its first segment is ".".
            if (std::memchr(path, ':', static_cast<std::size_t>(firstEnd - path)) != nullptr)
                return path;
        }
        return Path(path, pathEnd);
    }

private:
    static bool IsQueryChar(char c) { return IsPchar(c) || c == '/' || c == '?'; }

    // Returns the stop position when nothing is found, so the result can serve directly as the end
    // of a range.
    const char* Find(const char* from, const char* any, const char* limit = nullptr) const {
        const char* stop = limit != nullptr ? limit : end_;
        while (from < stop && std::strchr(any, *from) == nullptr) ++from;
        return from;
    }

    // The ':' that ends a scheme, or null when the text has no scheme.
    const char* ScanScheme() const {
        // The scan gives up at the first character a scheme cannot hold, so in "a/b:c" the later
        // ':' is not taken for the end of one.
        if (p_ == end_ || !IsAlpha(*p_)) return nullptr;
        const char* q = p_ + 1;
        while (q < end_ && (IsAlpha(*q) || IsDigit(*q) || *q == '+' || *q == '-' || *q == '.')) ++q;
        return q < end_ && *q == ':' ? q : nullptr;
    }

    // Splits [first, last) into user info, host and port. The first '@' ends the user info; a
    // second one is not allowed in a host or port and fails there.
    const char* Authority(const char* first, const char* last) {
        const char* at = first;
        while (at < last && *at != '@') ++at;
        const char* host = first;
        if (at < last) {
            uri_.userInfo = {first, at};
            if (!AllAllowed(first, at,
                            [](char c) { return IsUnreserved(c) || IsSubDelim(c) || c == ':'; }))
                return first;
            host = at + 1;
        }
        const char* hostEnd = host;
        // Brackets mark an address literal, whose own colons would otherwise be taken for the
        // start of the port.
        if (host < last && *host == '[') {
            const char* close = host;
            while (close < last && *close != ']') ++close;
            if (close == last) return host;
            const std::string_view literal(host + 1, static_cast<std::size_t>(close - host - 1));
            uri_.hostText = {host + 1, close};
            if (IsIpFuture(literal)) {
                uri_.hostData.ipFuture = {host + 1, close};
            } else {
                auto* ip6 = new (std::nothrow) UriIp6Struct{};
                if (ip6 == nullptr || !ParseIpv6(literal, ip6->data)) {
                    // uri_ takes ownership only of a completely parsed address, so until then the
                    // object must be deleted here; deleting null does nothing.
                    delete ip6;
                    return host + 1;
                }
                uri_.hostData.ip6 = ip6;
            }
            hostEnd = close + 1;
        } else {
            while (hostEnd < last && *hostEnd != ':') ++hostEnd;
            uri_.hostText = {host, hostEnd};
            if (!AllAllowed(host, hostEnd, [](char c) { return IsUnreserved(c) || IsSubDelim(c); }))
                return host;
            unsigned char octets[4];
            // Text that is not a full IPv4 address, such as "1.2", is no error: it stays a plain
            // name in hostText.
            if (ParseIpv4(std::string_view(host, static_cast<std::size_t>(hostEnd - host)),
                          octets)) {
                auto* ip4 = new (std::nothrow) UriIp4Struct{};
                if (ip4 == nullptr) return host;
                std::memcpy(ip4->data, octets, 4);
                uri_.hostData.ip4 = ip4;
            }
        }
        if (hostEnd < last) {
            // Matters after a bracketed literal, where only a port may follow; the scan of a plain
            // host stops at ':' or at the end anyway.
            if (*hostEnd != ':') return hostEnd;
            // "h:" gives an empty range with non-null pointers, whereas a host without ':' leaves
            // portText null.
            uri_.portText = {hostEnd + 1, last};
            for (const char* d = hostEnd + 1; d < last; ++d)
                if (!IsDigit(*d)) return d;
        }
        return nullptr;
    }

    // Appends one node per segment. An empty path adds none, "/" adds one empty segment, and "a/"
    // adds "a" and an empty one.
    const char* Path(const char* first, const char* last) {
        if (first == last) return nullptr;
        const char* segment = first;
        if (*first == '/') {
            // After an authority the leading slash is merely the separator, so the flag stays
            // false there.
            if (uri_.hostText.first == nullptr) uri_.absolutePath = true;
            ++segment;
        }
        while (true) {
            const char* segmentEnd = Find(segment, "/", last);
            if (!AllAllowed(segment, segmentEnd, IsPchar)) return segment;
            auto* node = new (std::nothrow) UriPathSegmentA{};
            if (node == nullptr) return segment;
            // The node is linked before the next segment is checked, so a later failure still
            // finds it in the list to be freed.
            node->text = {segment, segmentEnd};
            (uri_.pathTail == nullptr ? uri_.pathHead : uri_.pathTail->next) = node;
            uri_.pathTail = node;
            if (segmentEnd == last) return nullptr;
            segment = segmentEnd + 1;
        }
    }

    UriUriA& uri_;
    const char* p_;
    const char* end_;
};

}  // namespace

// Resets *uri without freeing what it held, so an earlier result must be freed before the
// structure is used again. `errorPos` may be null and is left untouched on success.
int uriParseSingleUriExA(UriUriA* uri, const char* first, const char* afterLast,
                         const char** errorPos) {
    *uri = UriUriA{};
    Parser parser(*uri, first, afterLast);
    if (const char* bad = parser.Run()) {
        uriFreeUriMembersA(uri);
        if (errorPos != nullptr) *errorPos = bad;
        return URI_ERROR_SYNTAX;
    }
    return URI_SUCCESS;
}

// Deletes the segments and address objects but not the text, which belongs to the caller. The
// final reset clears the pointers, so a second call finds nothing to delete.
void uriFreeUriMembersA(UriUriA* uri) {
    for (UriPathSegmentA* segment = uri->pathHead; segment != nullptr;) {
        UriPathSegmentA* next = segment->next;
        delete segment;
        segment = next;
    }
    delete uri->hostData.ip4;
    delete uri->hostData.ip6;
    *uri = UriUriA{};
}
