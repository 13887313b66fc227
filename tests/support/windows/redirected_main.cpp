// The entry point of the suites' redirected run under Wine. KELVO.dll, when it is loaded with
// the program, has its imports redirected to the stand-in before the tests run (a suite that
// loads it itself redirects it then).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/windows/import_redirect.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (HMODULE library = GetModuleHandleW(L"KELVO.dll"); library != nullptr) {
        const std::string why = kelvo::testing::RedirectImportsToStandin(library);
        if (!why.empty()) {
            std::fprintf(stderr, "KELVO.dll's imports cannot be redirected: %s\n", why.c_str());
            return 2;
        }
    }
    const int result = RUN_ALL_TESTS();
    // The process ends here, without the DLLs' exit code: by then the system has cut off the
    // stand-in's worker and clock threads wherever they were, and its DLL's exit code could wait
    // for a lock one of them held.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
