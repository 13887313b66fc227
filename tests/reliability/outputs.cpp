/*
 * Copies a returned text so that it outlives the original, and prints an outcome on one line,
 * keeping a null text apart from an empty one.
 */
#include "reliability/outputs.h"

#include <cstdio>

#include "support/platform_test.h"

namespace kelvo::reliability {

std::optional<std::u16string> TextOf(const kelvoChar* text) {
    if (text == nullptr) return std::nullopt;
    return std::u16string(text);
}

std::ostream& operator<<(std::ostream& out, const Outputs& outputs) {
    // 0x, eight digits and the terminator take 11 of the 16 characters.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(outputs.errorCode));
    out << "{result " << outputs.result << ", errorCode " << code << ", errorText ";
    if (outputs.errorText)
        out << '"' << testing::U8(outputs.errorText->c_str()) << '"';
    else
        out << "null";
    if (!outputs.others.empty()) out << ", " << outputs.others;
    return out << '}';
}

}  // namespace kelvo::reliability
