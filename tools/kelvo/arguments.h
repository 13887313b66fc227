// The command line of one subcommand: operands and options, checked against its syntax.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::tool {

struct Option {
    std::string name;       // "--dependency"
    std::string valueName;  // "uri"; empty for a flag
    std::string help;
    bool repeatable = false;
    bool required = false;
};

struct Syntax {
    // Their names, in order, e.g. {"uri"}; a last one named "argument..." may repeat.
    std::vector<std::string> operands;
    std::size_t requiredOperands = 0;  // the first ones are required, the rest optional
    std::vector<Option> options;
};

class Arguments {
public:
    std::size_t OperandCount() const { return operands_.size(); }
    const std::string& Operand(std::size_t index) const { return operands_.at(index); }
    bool Has(const std::string& option) const { return values_.count(option) != 0; }
    // The value of a single-valued option, absent when it was not given.
    std::optional<std::string> Value(const std::string& option) const;
    // Every value of a repeatable option, in command-line order.
    std::vector<std::string> Values(const std::string& option) const;

private:
    friend Arguments Parse(const Syntax& syntax, const std::vector<std::string>& words);
    std::vector<std::string> operands_;
    std::map<std::string, std::vector<std::string>> values_;  // a flag holds one empty value
};

// "--name value" and "--name=value"; "--" ends the options. Raises UsageError for an unknown
// option, a missing or unexpected value, a repeated single option, a missing required option,
// and too few or too many operands.
Arguments Parse(const Syntax& syntax, const std::vector<std::string>& words);

}  // namespace kelvo::tool
