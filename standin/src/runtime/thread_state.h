// Per-thread and count queries of the runtime parts, for the controls and the reset.
#pragma once

namespace standin {

long LiveStringCount() noexcept;
// Drops the calling thread's error information.
void ClearThreadErrorInfo() noexcept;

}  // namespace standin
