/*
 * Sends the process SIGKILL, which cannot be caught; _exit covers a return.
 */
#include <signal.h>
#include <unistd.h>

#include "repository/process_end.h"

namespace standin::repository {

void EndProcessAsKilled() noexcept {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

}  // namespace standin::repository
