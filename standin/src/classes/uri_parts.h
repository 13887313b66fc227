// URI texts as Windows.Foundation.Uri reads them: RFC 3986 (through liburiparser) for
// absolute URIs, plus the platform's implicit file forms (`C:\dir\file.msix`, `a:`,
// `\\server\share`), and the components normalised as its AbsoluteUri shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin::classes {

// The components of an accepted URI, UTF-8, in the form AbsoluteUri shows them: scheme and
// host in lower case, dot segments removed, spaces and unsafe characters percent-encoded in
// the user info, host and path of the well-known schemes (kept raw elsewhere), non-ASCII kept.
struct UriParts {
    std::string scheme;
    bool hasAuthority = false;  // "//" follows the scheme
    std::optional<std::string> userInfo;
    std::string host;                     // with brackets for IP literals
    std::optional<std::string> port;      // digits as written; empty for a bare ':'
    std::string path;                     // "/" at least when hasAuthority
    std::optional<std::string> query;     // without the '?'
    std::optional<std::string> fragment;  // without the '#'
    bool isIpHost = false;
};

// `raw` is the text without TAB, CR and LF. nullopt: not an absolute URI.
std::optional<UriParts> ParseUri(std::string_view raw);

// The reference `relative` resolved against `base` (RFC 3986 section 5.2); nullopt when the
// result is not an absolute URI.
std::optional<UriParts> ResolveUri(const UriParts& base, std::string_view relative);

std::string AbsoluteUri(const UriParts& parts);
// AbsoluteUri without the user info of the well-known schemes.
std::string DisplayUri(const UriParts& parts);
// The port given, else the scheme's default (http 80, https 443, ftp 21, telnet 23).
std::optional<std::int32_t> PortOf(const UriParts& parts);
std::optional<std::string> UserNameOf(const UriParts& parts);
std::optional<std::string> PasswordOf(const UriParts& parts);
// The last two labels of a host name ("www.example.com" -> "example.com"); none for IPs.
std::optional<std::string> DomainOf(const UriParts& parts);
// ".msix" for ".../file.msix"; none when the last segment has no dot.
std::optional<std::string> ExtensionOf(const UriParts& parts);

// The host path of a local file: URI (no host, or localhost), percent-decoded; a drive path
// gives "C:/dir/file.msix". None for other URIs, and for paths whose decoded segments hold a
// '/', a NUL or a dot segment (an encoded "..": the URI rules resolve only literal ones).
std::optional<std::string> LocalFilePath(const UriParts& parts);

}  // namespace standin::classes
