// What one call handed back to its caller, in a form that compares and prints well: the result,
// errorCode, errorText, and the function's other out-parameters rendered as text.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "kelvo.h"

namespace kelvo::reliability {

struct Outputs {
    kelvoResult result = KELVO_FAILURE;
    std::uint32_t errorCode = 0;
    std::optional<std::u16string> errorText;  // nullopt: null
    std::string others;                       // e.g. "installed=1", "cancels=0"

    bool operator==(const Outputs&) const = default;
};

// The caller's copy of a returned text; null stays nullopt.
std::optional<std::u16string> TextOf(const kelvoChar* text);

std::ostream& operator<<(std::ostream& out, const Outputs& outputs);

}  // namespace kelvo::reliability
