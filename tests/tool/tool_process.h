// Runs the kelvo program as a shell would and collects what it printed and its exit code.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::testing {

struct ToolRun {
    int exitCode = -1;  // 128 + the signal when the program was killed
    bool signaled = false;
    std::string out;
    std::string err;
};

struct ToolCall {
    std::vector<std::string> arguments;
    // Changes to the test's own environment: a value sets the variable, nullopt removes it.
    std::map<std::string, std::optional<std::string>> environment;
    std::string directory;  // the working directory; empty: the test's
    // Standard error on a terminal (a pseudo-terminal whose output is collected as `err`, with
    // the terminal's line ends, \r\n) instead of a pipe.
    bool errorOnTerminal = false;
    // Called with all of `err` so far, each time more arrives, while the program runs.
    std::function<void(const std::string& errorSoFar)> onError = {};
};

// The program built with the tests.
const char* ToolBinary();

ToolRun RunTool(const ToolCall& call);

}  // namespace kelvo::testing
