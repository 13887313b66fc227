// The fixture of every behaviour test: a fresh stand-in platform per test, and the check that
// a call leaves nothing of its own behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kelvo.h"
#include "standin/control.h"

namespace kelvo::testing {

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;  // a fresh platform that trusts the test certificates
    void TearDown() override;

    // No handle, platform string or runtime object is alive beyond those of the fresh platform.
    void ExpectNothingLeftBehind();

    // Frees an errorText after a call (the caller's duty) and forgets it.
    static void FreeText(kelvoChar*& text);
};

// Trusts the test root, which issued the certificates the package builder signs with: a reset
// forgets it, so every fixture that resets the platform calls this after the reset.
void TrustTestCertificates();

// A UTF-16 copy of a UTF-8 text, for arguments.
std::u16string U16(const std::string& text);
// A UTF-8 copy of a UTF-16 text, for assertions; null gives "<null>".
std::string U8(const kelvoChar* text);

// The library's texts as a caller sees them.
inline constexpr std::uint32_t kNoError = 0;

}  // namespace kelvo::testing
