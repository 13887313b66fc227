// A command line that the tool cannot run: the message says what is wrong, and the tool
// exits with kUsageExit after showing the command's synopsis.
#pragma once

#include <stdexcept>
#include <string>

namespace kelvo::tool {

inline constexpr int kUsageExit = 64;     // as sysexits' EX_USAGE
inline constexpr int kSoftwareExit = 70;  // the request could not be made at all (EX_SOFTWARE)

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kelvo::tool
