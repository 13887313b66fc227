// The controls over the repository's file as several processes share it.
#include <chrono>

#include "repository/database.h"
#include "repository/statement_kill.h"
#include "standin/control.h"

namespace standin::control {

void SetRepositoryBusyWait(std::uint32_t milliseconds) {
    repository::SetBusyWait(std::chrono::milliseconds(milliseconds));
}

void KillAtRepositoryStatement(long nth) {
    repository::KillAtStatement(nth);
}

}  // namespace standin::control
