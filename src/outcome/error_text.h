// errorText: null, or a C runtime copy that the caller owns and frees.
#pragma once

#include "platform/caller_memory.h"
#include "platform/text.h"

namespace kelvo {

// Stores a C runtime copy of `text` (the empty text for null). A text that an earlier step of
// the same call stored there can no longer reach the caller, so it is freed first. A copy that
// cannot be allocated leaves null.
inline void StoreErrorText(Char** errorText, const Char* text) noexcept {
    static const Char kEmpty[] = {0};
    Char* copy = CopyTextForCaller(text != nullptr ? text : kEmpty);
    ReleaseForCaller(*errorText);
    *errorText = copy;
}

}  // namespace kelvo
