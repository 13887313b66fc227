// A test control that proves every change atomic: the process is killed just before the nth
// SQL statement that the repository runs, so a test can end a request at each of its points.
#pragma once

namespace standin::repository {

// Arms the kill for the nth statement from now (1: the next one); 0 disarms it. The environment
// variable KELVO_STANDIN_KILL_AT_STATEMENT arms it for the nth statement of the process.
void KillAtStatement(long nth);

// Called just before each statement runs.
void BeforeStatement();

}  // namespace standin::repository
