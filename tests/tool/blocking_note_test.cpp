// The note that the tool says while a call blocks: once, only after its delay, never after the
// call has ended.
#include "blocking_note.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace kelvo::testing {
namespace {

using namespace std::chrono_literals;
using tool::BlockingNote;

// What the note said, from the note's own thread.
class Heard {
public:
    BlockingNote::Show Sink() {
        return [this](const std::string& line) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(line);
            said_.notify_all();
        };
    }
    bool WaitForALine(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return said_.wait_for(lock, limit, [this] { return !lines_.empty(); });
    }
    std::vector<std::string> Lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable said_;
    std::vector<std::string> lines_;
};

TEST(BlockingNote, ACallThatEndsBeforeTheDelaySaysNothing) {
    Heard heard;
    { const BlockingNote note("kelvo: waiting for the deployment service...", heard.Sink(), 1h); }
    EXPECT_TRUE(heard.Lines().empty());
}

TEST(BlockingNote, ACallThatOutlastsTheDelayIsNotedOnce) {
    Heard heard;
    {
        const BlockingNote note("kelvo: waiting for the deployment service...", heard.Sink(), 1ms);
        ASSERT_TRUE(heard.WaitForALine(60s));
    }
    EXPECT_EQ(heard.Lines(),
              std::vector<std::string>{"kelvo: waiting for the deployment service..."});
}

TEST(BlockingNote, WithoutATerminalNothingIsSaid) {
    // No sink: not even a thread that could outlive the call.
    const BlockingNote note("kelvo: waiting...", BlockingNote::Show(), 0ms);
}

}  // namespace
}  // namespace kelvo::testing
