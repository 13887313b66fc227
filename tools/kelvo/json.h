// Writes one JSON object, member by member, for --json output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::tool {

// A JSON string literal of valid UTF-8 text: quotes, backslashes and control characters escaped.
std::string JsonString(std::string_view utf8);

class JsonObject {
public:
    JsonObject& Add(std::string_view key, std::string_view text);
    JsonObject& Add(std::string_view key, const char* text) {
        return Add(key, std::string_view(text));
    }
    JsonObject& Add(std::string_view key, const std::string& text) {
        return Add(key, std::string_view(text));
    }
    // null when absent
    JsonObject& AddNullable(std::string_view key, const std::optional<std::string>& text);
    JsonObject& Add(std::string_view key, bool flag);
    JsonObject& Add(std::string_view key, std::int64_t number);
    JsonObject& Add(std::string_view key, const std::vector<std::string>& texts);
    // `json` must be a complete JSON value.
    JsonObject& AddRaw(std::string_view key, std::string_view json);

    std::string Text() const { return "{" + members_ + "}"; }

private:
    void Key(std::string_view key);
    std::string members_;
};

}  // namespace kelvo::tool
