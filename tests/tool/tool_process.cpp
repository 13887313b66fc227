/*
 * Starts the tool as a child process, collects what it writes on both outputs until they end, and
 * then fetches its exit status. RunTool prepares the descriptors, arguments and environment,
 * spawns the program, and hands the reading ends to Drain. The order after the spawn matters: the
 * parent first closes its own writing ends, or the outputs would never end, and waits for the
 * child only after draining, or a child with much to say could block on a full pipe. Setup and
 * system call failures are thrown as exceptions.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

extern char** environ;

namespace kelvo::testing {
namespace {

// Owns both descriptors. An end can be closed early, and the destructor closes what is left.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps these descriptors out of children spawned by other threads at the
        // same time; one that inherited a writing end would hold off the end of this output. The
        // child's own copies, made by dup2, do not carry the flag.
        if (::pipe2(ends_.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    int Read() const { return ends_[0]; }
    int Write() const { return ends_[1]; }
    void CloseRead() { Close(ends_[0]); }
    void CloseWrite() { Close(ends_[1]); }

private:
    static void Close(int& end) {
        if (end >= 0) ::close(end);
        // Marks the end as closed, so the destructor does not close the number again after the
        // system has given it to another file.
        end = -1;
    }
    std::array<int, 2> ends_{-1, -1};
};

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Builds the child's variables from the test's own and then applies the call's changes. The map
// gives each name one entry, so a change replaces the inherited value and does not stand beside
// it.
std::vector<std::string> Environment(const ToolCall& call) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Splits at the first '=' only, since a value may contain more: "A=b=c" gives the name A
        // and the value "b=c".
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : call.environment) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    return entries;
}

// A pseudo-terminal: the program writes to its terminal end, the test reads the other.
class Terminal {
public:
    // openpty takes no flags, so close-on-exec is set on both ends afterwards.
    Terminal() {
        if (::openpty(&reader_, &program_, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        ::fcntl(reader_, F_SETFD, FD_CLOEXEC);
        ::fcntl(program_, F_SETFD, FD_CLOEXEC);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() {
        CloseProgramEnd();
        if (reader_ >= 0) ::close(reader_);
    }
    int Reader() const { return reader_; }
    int ProgramEnd() const { return program_; }
    // Reading ends only when no descriptor of the program's end is open, so the parent must give
    // up its copy once the child has one.
    void CloseProgramEnd() {
        if (program_ >= 0) ::close(program_);
        program_ = -1;
    }

private:
    int reader_ = -1;
    int program_ = -1;
};

// Reads both outputs to their ends at once, so that neither can fill up and stall the program.
// A terminal's reading end answers EIO, not an end of file, once the program has closed it.
void Drain(int outRead, int errRead, const ToolCall& call, ToolRun& run) {
    std::array<pollfd, 2> ends{pollfd{outRead, POLLIN, 0}, pollfd{errRead, POLLIN, 0}};
    std::array<std::string*, 2> into{&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        // Waits without a time limit; a signal that interrupts the wait only starts it again.
        if (::poll(ends.data(), ends.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (std::size_t i = 0; i < ends.size(); ++i) {
            // Any event counts, not just POLLIN: a hang-up also has to lead to a read, which
            // returns the remaining bytes or the end.
            if (ends[i].fd < 0 || ends[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(got));
                // Runs inside the reading loop, so neither output is read until the callback
                // returns.
                if (i == 1 && call.onError) call.onError(run.err);
            } else if (got == 0 || errno != EINTR) {
                // poll skips negative descriptors, so a finished output stays in its place and the
                // indexes still match `into`.
                ends[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

const char* ToolBinary() {
    return KELVO_TOOL_BINARY;
}

ToolRun RunTool(const ToolCall& call) {
    Pipe out, err;
    std::optional<Terminal> terminal;
    if (call.errorOnTerminal) terminal.emplace();
    FileActions actions;
    // The tool reads an immediate end of file and cannot wait for input from the test's terminal.
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), out.Write(), 1);
    posix_spawn_file_actions_adddup2(actions.get(), terminal ? terminal->ProgramEnd() : err.Write(),
                                     2);
    // Changes the directory in the child only; the test's own stays as it is, which matters when
    // threads share it.
    if (!call.directory.empty())
        posix_spawn_file_actions_addchdir_np(actions.get(), call.directory.c_str());

    std::vector<std::string> words{ToolBinary()};
    words.insert(words.end(), call.arguments.begin(), call.arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, so that list must not change until the spawn
    // is done. The same holds for `environment` and `envp`.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = Environment(call);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, ToolBinary(), actions.get(), nullptr, argv.data(), envp.data());
    // posix_spawn returns the error number and does not report it through errno.
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot start the tool: ") + std::strerror(spawned));
    out.CloseWrite();
    err.CloseWrite();
    if (terminal) terminal->CloseProgramEnd();

    ToolRun run;
    Drain(out.Read(), terminal ? terminal->Reader() : err.Read(), call, run);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    // Follows the shell's convention: SIGKILL, signal 9, gives 137. The flag tells this apart from
    // a program that itself exits with 137.
    if (WIFSIGNALED(status)) {
        run.signaled = true;
        run.exitCode = 128 + WTERMSIG(status);
    } else {
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace kelvo::testing
