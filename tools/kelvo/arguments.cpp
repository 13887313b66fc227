/*
 * Turns the words of a command line into operands and option values in one left-to-right pass,
 * raising UsageError at the first word that breaks the syntax. Checks on what is absent or surplus
 * wait until all words are read. The lookups then answer from the map that the pass filled.
 */
#include "arguments.h"

#include <algorithm>

#include "usage_error.h"

namespace kelvo::tool {
namespace {

const Option* Find(const Syntax& syntax, const std::string& name) {
    const auto found = std::find_if(syntax.options.begin(), syntax.options.end(),
                                    [&](const Option& option) { return option.name == name; });
    return found == syntax.options.end() ? nullptr : &*found;
}

bool LooksLikeOption(const std::string& word) {
    return word.size() > 1 && word[0] == '-';
}

}  // namespace

std::optional<std::string> Arguments::Value(const std::string& option) const {
    const auto found = values_.find(option);
    if (found == values_.end()) return std::nullopt;
    // front() has an element here because Parse adds a value whenever it creates an entry.
    return found->second.front();
}

std::vector<std::string> Arguments::Values(const std::string& option) const {
    const auto found = values_.find(option);
    return found == values_.end() ? std::vector<std::string>() : found->second;
}

Arguments Parse(const Syntax& syntax, const std::vector<std::string>& words) {
    Arguments arguments;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string& word = words[at];
        // A lone "-" is an operand, and so is every word after "--", even one starting with a
        // dash.
        if (optionsEnded || !LooksLikeOption(word)) {
            arguments.operands_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the first '=' splits: "--name=a=b" gives the value "a=b", and "--name=" an empty
        // one.
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const Option* option = Find(syntax, name);
        if (option == nullptr) throw UsageError("unknown option " + name);
        std::string value;
        if (option->valueName.empty()) {
            if (equals != std::string::npos) throw UsageError(name + " takes no value");
        } else if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (at + 1 < words.size()) {
            // The next word is taken whatever it looks like, so a value may start with a dash.
            value = words[++at];
        } else {
            throw UsageError(name + " needs a value: " + name + " <" + option->valueName + ">");
        }
        auto& values = arguments.values_[name];
        // A flag stores an empty string, so giving it twice is caught here too.
        if (!values.empty() && !option->repeatable)
            throw UsageError(name + " is given more than once");
        values.push_back(value);
    }
    for (const Option& option : syntax.options)
        if (option.required && !arguments.Has(option.name))
            throw UsageError("missing " + option.name + " <" + option.valueName + ">");
    // The count of operands given is also the index of the first missing one: with one of two
    // required, operands[1] is named.
    if (arguments.operands_.size() < syntax.requiredOperands)
        throw UsageError("missing <" + syntax.operands[arguments.operands_.size()] + ">");
    // A last operand named "name..." takes every remaining word.
    const bool lastRepeats =
        !syntax.operands.empty() && syntax.operands.back().size() > 3 &&
        syntax.operands.back().compare(syntax.operands.back().size() - 3, 3, "...") == 0;
    if (!lastRepeats && arguments.operands_.size() > syntax.operands.size())
        throw UsageError("unexpected argument '" + arguments.operands_[syntax.operands.size()] +
                         "'");
    return arguments;
}

}  // namespace kelvo::tool
