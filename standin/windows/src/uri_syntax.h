// RFC 3986 syntax for the URI class on Windows, where the toolchain has no URI library: the
// split of a URI reference into its components as text ranges, under the names of the parsing
// interface that the class uses on other hosts (the parts it uses: ranges, host kinds, path
// segments, parse and free). Strict: a character that the grammar does not allow where it
// stands fails the parse.
//
// Not the platform's CreateUri (urlmon): under Wine 8, with the implicit-file and no-decode
// flags, it takes "\\" as file:///, keeps an empty port as ":0", reads "1.2" as 1.2.0.0, drops
// the drive of "C:\dir\..\..\x.msix" and leaves '#' and '?' of a drive path unescaped, where
// the URI tests hold the platform's class to other answers.
#pragma once

inline constexpr int URI_SUCCESS = 0;
inline constexpr int URI_ERROR_SYNTAX = 1;

struct UriTextRangeA {
    const char* first = nullptr;
    const char* afterLast = nullptr;
};

struct UriIp4Struct {
    unsigned char data[4];
};
struct UriIp6Struct {
    unsigned char data[16];
};

struct UriHostDataA {
    UriIp4Struct* ip4 = nullptr;
    UriIp6Struct* ip6 = nullptr;
    UriTextRangeA ipFuture;
};

struct UriPathSegmentA {
    UriTextRangeA text;
    UriPathSegmentA* next = nullptr;
};

struct UriUriA {
    UriTextRangeA scheme;
    UriTextRangeA userInfo;
    UriTextRangeA hostText;
    UriHostDataA hostData;
    UriTextRangeA portText;
    UriPathSegmentA* pathHead = nullptr;
    UriPathSegmentA* pathTail = nullptr;
    UriTextRangeA query;
    UriTextRangeA fragment;
    bool absolutePath = false;
};

// Parses [first, afterLast) as a URI reference; on failure `*errorPos` points at the offending
// character and `uri` holds nothing to free.
int uriParseSingleUriExA(UriUriA* uri, const char* first, const char* afterLast,
                         const char** errorPos);
void uriFreeUriMembersA(UriUriA* uri);
