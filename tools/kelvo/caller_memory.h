// Owners of what the library hands to its caller: error texts and users lists, both from the
// C runtime heap and released with free().
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvo.h"
#include "utf.h"

namespace kelvo::tool {

struct FreeDeleter {
    void operator()(void* memory) const noexcept { std::free(memory); }
};

// Receives an errorText out-parameter: pass Out() to the library.
class ErrorText {
public:
    ErrorText() = default;
    ErrorText(const ErrorText&) = delete;
    ErrorText& operator=(const ErrorText&) = delete;
    ~ErrorText() { std::free(text_); }

    kelvoChar** Out() noexcept { return &text_; }
    // Absent for a null text; an empty text stays an empty string.
    std::optional<std::string> Utf8() const {
        if (text_ == nullptr) return std::nullopt;
        return ToUtf8(text_);
    }

private:
    kelvoChar* text_ = nullptr;
};

// Receives the users out-parameter: frees every string, then the array.
class UsersList {
public:
    UsersList() = default;
    UsersList(const UsersList&) = delete;
    UsersList& operator=(const UsersList&) = delete;
    ~UsersList() {
        if (users_ == nullptr) return;
        for (kelvoChar** user = users_; *user != nullptr; ++user) std::free(*user);
        std::free(users_);
    }

    kelvoChar*** Out() noexcept { return &users_; }
    std::vector<std::string> Utf8() const {
        std::vector<std::string> users;
        if (users_ == nullptr) return users;
        for (kelvoChar** user = users_; *user != nullptr; ++user) users.push_back(ToUtf8(*user));
        return users;
    }

private:
    kelvoChar** users_ = nullptr;
};

}  // namespace kelvo::tool
