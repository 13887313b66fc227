// The stand-in's runtime is its own here: every control over it applies.
#include "runtime/runtime_ownership.h"

namespace standin {

void RequireOwnRuntime(const char* /*control*/) noexcept {}

}  // namespace standin
