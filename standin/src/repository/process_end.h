// The end of the process as a kill from outside, for the statement-kill control: no
// destructor, no flush, no SQLite close. Each host ends it its own way.
#pragma once

namespace standin::repository {

[[noreturn]] void EndProcessAsKilled() noexcept;

}  // namespace standin::repository
