// A note for the person at the terminal while a call blocks: said once, after a pause, so that
// quick calls stay quiet and a call that waits minutes does not look hung.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kelvo::tool {

inline constexpr std::chrono::milliseconds kBlockingNoteDelay{1000};

class BlockingNote {
public:
    using Show = std::function<void(const std::string& line)>;

    // Calls `show` with `line` once `delay` has passed, unless the note is destroyed first; an
    // empty `show` says nothing and starts no thread.
    BlockingNote(std::string line, Show show, std::chrono::milliseconds delay = kBlockingNoteDelay);
    BlockingNote(const BlockingNote&) = delete;
    BlockingNote& operator=(const BlockingNote&) = delete;
    // Returns once the note has been said or will never be.
    ~BlockingNote();

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool callEnded_ = false;
    std::thread waiter_;
};

}  // namespace kelvo::tool
