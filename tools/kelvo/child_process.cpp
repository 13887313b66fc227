/*
 * Starts a program with posix_spawn in its own process group, then polls for its end until a
 * deadline. The process id doubles as the group id, so one signal reaches the whole group. A flag
 * records that the child needs no more waiting, which keeps the destructor from signalling an id
 * the system may have reused.
 */
#ifndef _WIN32

#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace kelvo::tool {
namespace {

// The C vector of pointers that posix_spawn takes, pointing into `texts`.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    // These point into the strings' own buffers, so `texts` must outlive the spawn call unchanged.
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Owns the two spawn objects for the length of one posix_spawn call; it is not copyable because
// its destructor destroys them.
class SpawnSetup {
public:
    explicit SpawnSetup(ChildOutput output) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        // A group of its own: the wine loader, the program and what it starts end together.
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP);
        // Group 0 means the child's own process id, which Kill relies on.
        posix_spawnattr_setpgroup(&attributes_, 0);
        if (output == ChildOutput::ToStandardError) {
            posix_spawn_file_actions_adddup2(&actions_, STDERR_FILENO, STDOUT_FILENO);
        } else {
            // The actions run in the order added: standard output must be on /dev/null before
            // standard error is duplicated from it.
            posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

int ExitCodeOf(int status) {
    // Exit code 3 stays 3, while an end by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, ChildOutput output) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = environment;
    const SpawnSetup setup(output);
    // The temporary pointer vectors last until this full expression ends, which covers the call.
    // The error comes back as the result, not through errno.
    const int error = posix_spawn(&pid_, program.c_str(), setup.Actions(), setup.Attributes(),
                                  Pointers(argv).data(), Pointers(envp).data());
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
        Kill();
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

void ChildProcess::Kill() noexcept {
    // A negative id addresses the process group instead of the single process.
    kill(-pid_, SIGKILL);
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 at once while the child runs. Polling before the deadline check means
        // a child that has already ended gets its exit code reported even with a zero bound.
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            reaped_ = true;
            return ExitCodeOf(status);
        }
        if (ended < 0 && errno != EINTR) {
            // No later wait could succeed, so the destructor is told to leave the id alone.
            reaped_ = true;
            throw std::runtime_error(std::string("cannot wait for a child: ") +
                                     std::strerror(errno));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            Kill();
            // This wait may block, as the group has just been killed; it collects the child so
            // that no zombie remains.
            waitpid(pid_, &status, 0);
            reaped_ = true;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<int> RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment,
                            std::chrono::milliseconds bound, ChildOutput output) {
    ChildProcess child(program, arguments, environment, output);
    // If WaitFor throws, the child's destructor still runs.
    return child.WaitFor(bound);
}

}  // namespace kelvo::tool

#endif
