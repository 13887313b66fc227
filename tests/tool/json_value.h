// A strict JSON reader, so that the tests read the tool's --json output as a script would.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::testing {

class JsonValue {
public:
    enum class Kind { Null, Boolean, Number, String, Array, Object };

    // One complete JSON text (RFC 8259); raises std::runtime_error for anything else, also for
    // an object that repeats a member name.
    static JsonValue Parse(std::string_view text);

    Kind kind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    bool Boolean() const;
    double Number() const;
    const std::string& String() const;
    const std::vector<JsonValue>& Items() const;  // of an array
    std::vector<std::string> Strings() const;     // an array of strings

    // Of an object.
    bool Has(const std::string& key) const;
    const JsonValue& operator[](const std::string& key) const;  // raises when absent
    const std::vector<std::string>& Keys() const;               // in document order

private:
    friend class JsonReader;
    Kind kind_ = Kind::Null;
    bool boolean_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<std::string> keys_;  // an object's names, parallel to items_
    std::vector<JsonValue> items_;
};

}  // namespace kelvo::testing
