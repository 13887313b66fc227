// The kelvo command-line program: every KELVO function from a shell.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "run.h"
#include "utf.h"

namespace {

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

#ifdef _WIN32
// Arguments arrive as UTF-16, like every text of the platform.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.push_back(kelvo::tool::ToUtf8(argv[i]));
    return kelvo::tool::Run(words, std::cout, std::cerr, StandardErrorIsTerminal());
}
#else
int main(int argc, char** argv) {
    return kelvo::tool::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                            StandardErrorIsTerminal());
}
#endif
