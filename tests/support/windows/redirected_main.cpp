// The entry point of the suites' redirected run under Wine: KELVO.dll is loaded with the
// program, its imports are redirected to the stand-in, then the tests run.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/windows/import_redirect.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string why =
        kelvo::testing::RedirectImportsToStandin(GetModuleHandleW(L"KELVO.dll"));
    if (!why.empty()) {
        std::fprintf(stderr, "KELVO.dll's imports cannot be redirected: %s\n", why.c_str());
        return 2;
    }
    return RUN_ALL_TESTS();
}
