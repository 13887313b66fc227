#include "support/platform_test.h"

#include <cstdlib>

#include "support/test_certificates.h"

namespace kelvo::testing {

void TrustTestCertificates() {
    standin::control::TrustCertificate(CertificateDer(*TestRootCertificate()));
}

void PlatformTest::SetUp() {
    standin::control::Reset();
    TrustTestCertificates();
}

void PlatformTest::TearDown() {
    // Waits first, so that the reset does not come while work from the test is still running.
    standin::control::WaitForIdle();
    standin::control::Reset();
}

void PlatformTest::ExpectNothingLeftBehind() {
    // Work in progress may still hold objects, so the counts mean something only once the platform
    // is idle.
    standin::control::WaitForIdle();
#ifndef KELVO_WINE_PLAIN_RUN
    // In the plain run under Wine handles and platform strings are Wine's own, which the
    // stand-in cannot count.
    EXPECT_EQ(standin::control::OpenHandles(), 0) << "open handles";
    EXPECT_EQ(standin::control::LiveStrings(), 0) << "live platform strings";
#endif
    EXPECT_EQ(standin::control::LiveObjects(), 0) << "live runtime objects";
}

// The text must come from malloc's family. Null is fine, and clearing the caller's pointer makes a
// second call harmless.
void PlatformTest::FreeText(kelvoChar*& text) {
    std::free(text);
    text = nullptr;
}

// Expects well-formed UTF-8; the lead byte tells how many continuation bytes follow, each adding
// six bits.
std::u16string U16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        char32_t code = 0;
        int extra = 0;
        if (byte < 0x80) {
            code = byte;
        } else if ((byte >> 5) == 0x6) {
            code = byte & 0x1F;
            extra = 1;
        } else if ((byte >> 4) == 0xE) {
            code = byte & 0x0F;
            extra = 2;
        } else {
            code = byte & 0x07;
            extra = 3;
        }
        ++i;
        for (int k = 0; k < extra && i < text.size(); ++k, ++i)
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, giving D83D DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

std::string U8(const kelvoChar* text) {
    if (text == nullptr) return "<null>";
    std::string out;
    for (const kelvoChar* p = text; *p != 0; ++p) {
        char32_t code = *p;
        // Reading p[1] stays in bounds, since it is at worst the terminator. A surrogate without
        // its partner is encoded alone, as three bytes.
        if (code >= 0xD800 && code < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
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
    return out;
}

}  // namespace kelvo::testing
