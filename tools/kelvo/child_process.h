// A program run by kelvo try (Wine and its tools): started from an argument vector, never
// through a shell, in a process group of its own so that a run past its time can be ended
// with everything it started.
#pragma once

#ifndef _WIN32

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::tool {

enum class ChildOutput {
    ToStandardError,  // its standard output and error both go to ours (ours stays the report's)
    Discarded,
};

class ChildProcess {
public:
    // `program` is a path; `environment` holds NAME=value entries. Raises std::runtime_error
    // when the program cannot be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, ChildOutput output);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the group and reaps it when it is still running.
    ~ChildProcess();

    // Its exit code (128 + the signal when one ended it); nullopt when `bound` passed first,
    // after which the group has been killed.
    std::optional<int> WaitFor(std::chrono::milliseconds bound);

private:
    void Kill() noexcept;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Runs the program to its end with a bound; nullopt when it had to be killed.
std::optional<int> RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment,
                            std::chrono::milliseconds bound,
                            ChildOutput output = ChildOutput::Discarded);

}  // namespace kelvo::tool

#endif
