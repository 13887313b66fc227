// URI texts read as the platform reads them: the AbsoluteUri normal form, the implicit file
// forms, resolution of references, and the host paths of local file URIs.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "classes/uri_parts.h"
#include "support/package_builder.h"

namespace standin::classes {
namespace {

std::string AbsoluteOf(const std::string& text) {
    const auto parts = ParseUri(text);
    return parts ? AbsoluteUri(*parts) : "<refused>";
}

TEST(UriParts, AbsoluteUriNormalForm) {
    const struct {
        const char* input;
        const char* absolute;
    } cases[] = {
        {"HTTP://EXAMPLE.COM/", "http://example.com/"},
        {"http://example.com", "http://example.com/"},
        {"http://example.com?q=a?b", "http://example.com/?q=a?b"},
        {"http://example.com:80/", "http://example.com/"},
        {"https://example.com:443/x", "https://example.com/x"},
        {"http://example.com:/", "http://example.com/"},
        {"http://example.com:0080/", "http://example.com/"},
        {"http://example.com:08080/", "http://example.com:8080/"},
        {"dummy://example.com:/", "dummy://example.com:/"},
        {"http://a/b/../../c", "http://a/c"},
        {"http://a/.", "http://a/"},
        {"http://a/b/./c/..", "http://a/b/"},
        {"http://a/../../x", "http://a/x"},
        {"http://a/b\\c?d\\e#f\\g", "http://a/b/c?d\\e#f\\g"},
        {"dummy://a/b\\c", "dummy://a/b\\c"},
        {"http://example.com/path/to /resource", "http://example.com/path/to%20/resource"},
        {"http://example.com/a b?c d#e f", "http://example.com/a%20b?c d#e f"},
        {"file://a b/c d", "file://a%20b/c%20d"},
        {"dummy://a b/c d", "dummy://a b/c d"},
        {"http://example.com/a%2fb", "http://example.com/a%2fb"},
        {"http://%FF%FF%FF.com/", "http://%ff%ff%ff.com/"},
        {"http://example.com/\xC3\xA4\xC3\xB6\xC3\xBC",
         "http://example.com/\xC3\xA4\xC3\xB6\xC3\xBC"},
        {"http://example.com/%C3%A4", "http://example.com/%C3%A4"},
        {"http://1/", "http://0.0.0.1/"},
        {"http://1.2/", "http://1.0.0.2/"},
        {"http://1.2.3/", "http://1.2.0.3/"},
        {"dummy://1/", "dummy://1/"},
        {"http://user:pw@Example.COM/", "http://user:pw@example.com/"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"urn:isbn:0451450523", "urn:isbn:0451450523"},
        {"ms-settings:display", "ms-settings:display"},
        {"dummy:", "dummy:"},
        {"ab:c/d", "ab:c/d"},
        // The platform's file forms.
        {"file://\\sample\\sample.bundle", "file:///sample/sample.bundle"},
        {"file:///tmp/a.msix", "file:///tmp/a.msix"},
        {"C:\\dir\\file.msix", "file:///C:/dir/file.msix"},
        {"C:\\My Dir\\\xC3\xA4pp.msix", "file:///C:/My%20Dir/\xC3\xA4pp.msix"},
        {"C:/dir/file.msix", "file:///C:/dir/file.msix"},
        {"C:\\dir\\..\\..\\x.msix", "file:///C:/x.msix"},
        {"C:\\100%\\a#b?.msix", "file:///C:/100%25/a%23b%3F.msix"},
        {"a:", "file:///a:"},
        {"A:", "file:///A:"},
        {"a:/", "file:///a:/"},
        {"z:/", "file:///z:/"},
        {"a://", "file:///a://"},
        {"a:b/c", "file:///a:b/c"},
        {"file://c:/does/not/exist.msix", "file:///c:/does/not/exist.msix"},
        {"file://C|/dir/x", "file:///C:/dir/x"},
        {"file:///C|/dir/x", "file:///C:/dir/x"},
        {"\\\\server\\share\\file.msix", "file://server/share/file.msix"},
    };
    for (const auto& c : cases) EXPECT_EQ(AbsoluteOf(c.input), c.absolute) << c.input;
}

TEST(UriParts, RelativeAndMalformedTextsAreRefused) {
    const char* const refused[] = {
        "a",
        "/a/b/c/./../../g",
        "mid/content=5/../6",
        "#frag",
        "//",
        "//a",
        "///a",
        "://example.com",
        "http://host:port",
        "http://example.com:+80/",
        "http://example.com:-80/",
        "http_s://example.com",
        "http://example.com/a%2z",
        "http://example.com/a%z",
        "http://u:p?a@",
        "http://[1]/",
        "http://[fe80::1%eth0]/",
        "http://[fe80::1%25eth0]/",
        "http://example.com:65536/",
        "relative\\file.msix",
        "\\\\",
        "",
    };
    for (const char* text : refused) EXPECT_FALSE(ParseUri(text)) << text;
    EXPECT_FALSE(ParseUri(std::string("http://a/\0b", 11)));
}

TEST(UriParts, ComponentsOfAFullUri) {
    const auto parts = ParseUri("http://user:pass@www.Example.com:8080/dir/file.msix?q=1#frag");
    ASSERT_TRUE(parts);

    EXPECT_EQ(parts->scheme, "http");
    EXPECT_EQ(parts->host, "www.example.com");
    EXPECT_EQ(PortOf(*parts), 8080);
    EXPECT_EQ(parts->path, "/dir/file.msix");
    EXPECT_EQ(parts->query, "q=1");
    EXPECT_EQ(parts->fragment, "frag");
    EXPECT_EQ(UserNameOf(*parts), "user");
    EXPECT_EQ(PasswordOf(*parts), "pass");
    EXPECT_EQ(DomainOf(*parts), "example.com");
    EXPECT_EQ(ExtensionOf(*parts), ".msix");
    EXPECT_EQ(DisplayUri(*parts), "http://www.example.com:8080/dir/file.msix?q=1#frag");
}

TEST(UriParts, AbsentComponentsAndDefaults) {
    const auto http = ParseUri("http://192.168.0.1/dir/");
    ASSERT_TRUE(http);
    EXPECT_EQ(PortOf(*http), 80);
    EXPECT_FALSE(http->query);
    EXPECT_FALSE(http->fragment);
    EXPECT_FALSE(UserNameOf(*http));
    EXPECT_FALSE(PasswordOf(*http));
    EXPECT_FALSE(DomainOf(*http));
    EXPECT_FALSE(ExtensionOf(*http));

    EXPECT_EQ(PortOf(*ParseUri("https://a/")), 443);
    EXPECT_EQ(PortOf(*ParseUri("ftp://a/")), 21);
    EXPECT_EQ(PortOf(*ParseUri("http://a:0/")), 0);
    EXPECT_EQ(PortOf(*ParseUri("dummy://a:5/")), 5);
    EXPECT_FALSE(PortOf(*ParseUri("file:///tmp/x")));
    EXPECT_FALSE(PortOf(*ParseUri("mailto:a@b.c")));
    EXPECT_EQ(ParseUri("http://a/?")->query, "");

    const auto drive = ParseUri("C:\\dir\\file.msix");
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->scheme, "file");
    EXPECT_EQ(drive->host, "");
    EXPECT_EQ(drive->path, "/C:/dir/file.msix");
    EXPECT_EQ(ParseUri("a:")->path, "/a:");
}

TEST(UriParts, ReferencesResolveAgainstTheBase) {
    const auto base = ParseUri("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const struct {
        const char* reference;
        const char* target;
    } cases[] = {
        {"g", "http://a/b/c/g"},        {"./g", "http://a/b/c/g"},  {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},           {"//g", "http://g/"},       {"?y", "http://a/b/c/d;p?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"", "http://a/b/c/d;p?q"}, {"../../../g", "http://a/g"},
        {"..", "http://a/b/"},          {"gg:h", "gg:h"},           {"g?y#s", "http://a/b/c/g?y#s"},
    };
    for (const auto& c : cases) {
        const auto target = ResolveUri(*base, c.reference);
        ASSERT_TRUE(target) << c.reference;
        EXPECT_EQ(AbsoluteUri(*target), c.target) << c.reference;
    }
    const auto drive = ParseUri("file:///C:/dir/");
    EXPECT_EQ(AbsoluteUri(*ResolveUri(*drive, "..\\..\\x.msix")), "file:///C:/x.msix");
    EXPECT_FALSE(ResolveUri(*base, "http://a:port/"));
}

TEST(UriParts, LocalFilePaths) {
    const struct {
        const char* uri = nullptr;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///tmp/a%20b.msix", "/tmp/a b.msix"},
        {"file:///tmp/%C3%A4.msix", "/tmp/\xC3\xA4.msix"},
        {"file:///tmp/\xC3\xA4.msix", "/tmp/\xC3\xA4.msix"},
        {"file://localhost/tmp/x.msix", "/tmp/x.msix"},
        {"file:///tmp/x.msix?query#fragment", "/tmp/x.msix"},
        {"file:///tmp/dir/../x.msix", "/tmp/x.msix"},
        {"file:///../../etc/passwd", "/etc/passwd"},
        {"C:\\dir\\file.msix", "C:/dir/file.msix"},
        {"C:\\..\\..\\x.msix", "C:/x.msix"},
        {"file://c:/does/not/exist.msix", "c:/does/not/exist.msix"},
        {"file://server/share/x.msix", std::nullopt},
        {"\\\\server\\share\\x.msix", std::nullopt},
        {"file://user@/tmp/x.msix", std::nullopt},
        {"http://example.com/x.msix", std::nullopt},
        {"file:///tmp/a%2Fb.msix", std::nullopt},
        {"file:///tmp/%2e%2e/x.msix", std::nullopt},
        {"file:///tmp/%2E/x.msix", std::nullopt},
        {"file:///tmp/a%00b.msix", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parts = ParseUri(c.uri);
        ASSERT_TRUE(parts) << c.uri;
        EXPECT_EQ(LocalFilePath(*parts), c.path) << c.uri;
    }
}

TEST(UriParts, FileUrisOfThePackageBuilderLeadBackToTheirPaths) {
    const struct {
        const char* path;
        const char* local;  // as LocalFilePath gives it back
    } cases[] = {
#ifdef _WIN32
        {"C:\\tmp\\app.msix", "C:/tmp/app.msix"},
        {"C:\\tmp\\a b\\c%d.msix", "C:/tmp/a b/c%d.msix"},
        {"C:\\tmp\\\xC3\xA4#?;=.msix", "C:/tmp/\xC3\xA4#?;=.msix"},
#else
        {"/tmp/app.msix", "/tmp/app.msix"},
        {"/tmp/a b/c%d.msix", "/tmp/a b/c%d.msix"},
        {"/tmp/\xC3\xA4#?;=.msix", "/tmp/\xC3\xA4#?;=.msix"},
        {"/tmp/x\\y.msix", "/tmp/x\\y.msix"},  // a backslash is part of a POSIX name
#endif
    };
    for (const auto& c : cases) {
        const std::string uri = kelvo::testing::FileUri(c.path);
        const auto parts = ParseUri(uri);
        ASSERT_TRUE(parts) << uri;
        EXPECT_EQ(LocalFilePath(*parts), c.local) << uri;
    }
#ifdef _WIN32
    EXPECT_EQ(kelvo::testing::FileUri("C:\\tmp\\a b\\\xC3\xA4.msix"),
              "file:///C:/tmp/a%20b/%C3%A4.msix");
#else
    EXPECT_EQ(kelvo::testing::FileUri("/tmp/a b/\xC3\xA4.msix"), "file:///tmp/a%20b/%C3%A4.msix");
#endif
}

}  // namespace
}  // namespace standin::classes
