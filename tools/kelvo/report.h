// What one library call gave, and its two renderings: aligned lines for people and one JSON
// object for scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kelvo.h"

namespace kelvo::tool {

struct Field {
    std::string key;    // the JSON member
    std::string label;  // the text line's label
    std::variant<std::string, bool, std::vector<std::string>> value;
};

struct Report {
    explicit Report(std::string calledFunction, std::vector<Field> given = {})
        : function(std::move(calledFunction)), request(std::move(given)) {}

    std::string function;        // the library function called
    std::vector<Field> request;  // what the tool handed over (URIs as converted)
    kelvoResult status = KELVO_FAILURE;
    bool hasErrorOutputs = true;  // false for the name functions, which have none
    std::uint32_t errorCode = 0;
    std::optional<std::string> errorText;  // absent: the library gave null
    std::vector<Field> answer;             // rendered only with KELVO_SUCCESS
};

void WriteText(const Report& report, std::ostream& out);
void WriteJson(const Report& report, std::ostream& out);

// "0x80073CF3"
std::string Hex(std::uint32_t code);

// Text for a terminal: control characters written as \n, \r, \t or \xNN.
std::string Printable(const std::string& utf8);

}  // namespace kelvo::tool
