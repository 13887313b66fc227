/*
 * Parses JSON by recursive descent into a tree of JsonValue and gives checked access to it. The
 * reader has a single position, at_, which its methods move forward: each one that reads a value
 * starts on the value's first character and stops just behind its last. Bad text and access as the
 * wrong kind both raise std::runtime_error. An object keeps its names and values in two parallel
 * vectors, which Object fills in step and operator[] relies on.
 */
#include "json_value.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace kelvo::testing {

// Holds only a view, so the text has to outlive the reader. Being a friend of JsonValue, it fills
// the private fields directly.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    JsonValue Document() {
        JsonValue value = Value();
        SkipSpace();
        // Parsing "1 2" stops here with offset 2.
        if (at_ != text_.size()) Fail("text after the value");
        return value;
    }

private:
    // The offset is wherever at_ stands, which can be one past the offending character when the
    // caller has already consumed it: "[1;2]" reports 3, although the semicolon is at 2.
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(at_));
    }

    void SkipSpace() {
        // These four are the only white space JSON allows; std::isspace would also let form feeds
        // through.
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    // Skips white space but does not consume the character it returns; the callers advance at_
    // themselves.
    char Peek() {
        SkipSpace();
        if (at_ == text_.size()) Fail("unexpected end");
        return text_[at_];
    }

    void Expect(std::string_view word) {
        // substr shortens itself at the end of the text, so a cut-off word such as "tru" compares
        // unequal and fails.
        if (text_.substr(at_, word.size()) != word) Fail("expected " + std::string(word));
        at_ += word.size();
    }

    JsonValue Value() {
        JsonValue value;
        switch (Peek()) {
            case '{':
                return Object();
            case '[':
                return Array();
            case '"':
                value.kind_ = JsonValue::Kind::String;
                value.string_ = String();
                return value;
            case 't':
                Expect("true");
                value.kind_ = JsonValue::Kind::Boolean;
                value.boolean_ = true;
                return value;
            case 'f':
                Expect("false");
                value.kind_ = JsonValue::Kind::Boolean;
                // boolean_ is already false by default, just as a new value is already Null in the
                // case below.
                return value;
            case 'n':
                Expect("null");
                return value;
            default:
                // Any other character ends up here too, and fails in Number with "expected a
                // digit".
                return Number();
        }
    }

    JsonValue Object() {
        JsonValue value;
        value.kind_ = JsonValue::Kind::Object;
        ++at_;
        // The empty object is settled before the loop, so inside it a name must follow each comma
        // and {"a":1,} is refused.
        if (Peek() == '}') {
            ++at_;
            return value;
        }
        for (;;) {
            if (Peek() != '"') Fail("expected a member name");
            std::string key = String();
            if (std::find(value.keys_.begin(), value.keys_.end(), key) != value.keys_.end())
                Fail("member \"" + key + "\" given twice");
            if (Peek() != ':') Fail("expected ':'");
            ++at_;
            // The name and its value are appended one after the other, which keeps both vectors at
            // the same length.
            value.keys_.push_back(std::move(key));
            value.items_.push_back(Value());
            const char next = Peek();
            ++at_;
            if (next == '}') return value;
            if (next != ',') Fail("expected ',' or '}'");
        }
    }

    JsonValue Array() {
        JsonValue value;
        value.kind_ = JsonValue::Kind::Array;
        ++at_;
        if (Peek() == ']') {
            ++at_;
            return value;
        }
        for (;;) {
            // After a comma a value is required: "[1,]" reaches Number at the bracket and fails.
            value.items_.push_back(Value());
            const char next = Peek();
            ++at_;
            if (next == ']') return value;
            if (next != ',') Fail("expected ',' or ']'");
        }
    }

    // Checks the grammar itself, because strtod alone would also accept forms such as "+1", "0x10"
    // or "inf".
    JsonValue Number() {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        // Takes one digit or more, so "1." and "1e" fail.
        const auto digits = [&] {
            const std::size_t first = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            if (at_ == first) Fail("expected a digit");
        };
        // A leading zero stands alone: in "01" the number ends after the 0, and the 1 is then
        // refused by whoever reads on.
        if (at_ < text_.size() && text_[at_] == '0')
            ++at_;
        else
            digits();
        if (at_ < text_.size() && text_[at_] == '.') ++at_, digits();
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            digits();
        }
        JsonValue value;
        value.kind_ = JsonValue::Kind::Number;
        // The copy gives strtod the terminating zero that a string_view lacks. A number too large
        // for a double, such as 1e999, becomes infinity.
        value.number_ = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
        return value;
    }

    unsigned Hex4() {
        // Checked once for all four digits, so the loop can read without testing for the end.
        if (at_ + 4 > text_.size()) Fail("short \\u escape");
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<unsigned>(c - 'A' + 10);
            else
                Fail("bad \\u escape");
        }
        return code;
    }

    // U+00E9 gives the two bytes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string String() {
        ++at_;  // the opening quote
        std::string out;
        for (;;) {
            if (at_ >= text_.size()) Fail("unterminated string");
            const char c = text_[at_++];
            if (c == '"') return out;
            // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be
            // negative there and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) Fail("raw control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) Fail("unterminated escape");
            switch (const char e = text_[at_++]) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = Hex4();
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        Expect("\\u");
                        const unsigned low = Hex4();
                        if (low < 0xDC00 || low > 0xDFFF) Fail("lone surrogate");
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        Fail("lone surrogate");
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default:
                    Fail("bad escape");
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

JsonValue JsonValue::Parse(std::string_view text) {
    return JsonReader(text).Document();
}

bool JsonValue::Boolean() const {
    if (kind_ != Kind::Boolean) throw std::runtime_error("JSON: not a Boolean");
    return boolean_;
}

double JsonValue::Number() const {
    if (kind_ != Kind::Number) throw std::runtime_error("JSON: not a number");
    return number_;
}

const std::string& JsonValue::String() const {
    if (kind_ != Kind::String) throw std::runtime_error("JSON: not a string");
    return string_;
}

const std::vector<JsonValue>& JsonValue::Items() const {
    // Objects keep their values in items_ as well, but those are reachable only by name.
    if (kind_ != Kind::Array) throw std::runtime_error("JSON: not an array");
    return items_;
}

std::vector<std::string> JsonValue::Strings() const {
    std::vector<std::string> strings;
    // An empty array gives an empty list; the first item that is not a string raises.
    for (const JsonValue& item : Items()) strings.push_back(item.String());
    return strings;
}

// Gives false for a value that is no object, where operator[] raises.
bool JsonValue::Has(const std::string& key) const {
    return kind_ == Kind::Object && std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

const JsonValue& JsonValue::operator[](const std::string& key) const {
    if (kind_ != Kind::Object) throw std::runtime_error("JSON: not an object");
    const auto found = std::find(keys_.begin(), keys_.end(), key);
    if (found == keys_.end()) throw std::runtime_error("JSON: no member \"" + key + "\"");
    // The position of the name is also the position of its value. The reference stays valid only
    // as long as this value does.
    return items_[static_cast<std::size_t>(found - keys_.begin())];
}

const std::vector<std::string>& JsonValue::Keys() const {
    if (kind_ != Kind::Object) throw std::runtime_error("JSON: not an object");
    return keys_;
}

}  // namespace kelvo::testing
