/*
 * Builds the JSON text by appending to one string. The typed Add methods turn their value into
 * JSON and pass it to AddRaw, which writes the key through Key and then the value; Text() in
 * json.h puts the braces around the result. Members keep the order of the calls, and a key added
 * twice appears twice.
 */
#include "json.h"

namespace kelvo::tool {

std::string JsonString(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : utf8) {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative, pass the
        // test for < 0x20 and index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

void JsonObject::Key(std::string_view key) {
    if (!members_.empty()) members_ += ",";
    members_ += JsonString(key) + ":";
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view text) {
    return AddRaw(key, JsonString(text));
}

JsonObject& JsonObject::AddNullable(std::string_view key, const std::optional<std::string>& text) {
    return AddRaw(key, text ? JsonString(*text) : std::string("null"));
}

// String literals do not land here: without the const char* overload in json.h, the built-in
// pointer-to-bool conversion would win over string_view.
JsonObject& JsonObject::Add(std::string_view key, bool flag) {
    return AddRaw(key, flag ? "true" : "false");
}

JsonObject& JsonObject::Add(std::string_view key, std::int64_t number) {
    return AddRaw(key, std::to_string(number));
}

JsonObject& JsonObject::Add(std::string_view key, const std::vector<std::string>& texts) {
    std::string array = "[";
    for (const std::string& text : texts) {
        // The opening bracket is one character, so a greater size means an element is already
        // there. An empty list gives [].
        if (array.size() > 1) array += ",";
        array += JsonString(text);
    }
    return AddRaw(key, array + "]");
}

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
    Key(key);
    members_ += json;
    return *this;
}

}  // namespace kelvo::tool
