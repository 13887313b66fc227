// One argument of a call that passes the call gate, kept as the caller has it and turned into
// its log text only when the call is recorded: once the log is full nothing is formatted, so
// the stand-in's observation costs a call neither time nor memory.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <platform_sdk.h>

namespace standin {

template <class Number>
concept LoggedNumber = std::integral<Number> && !std::same_as<Number, bool>;

// A callable that gives the text, and is not a text itself.
template <class Format>
concept LogFormatter = std::is_invocable_r_v<std::string, const Format&> &&
    !std::is_convertible_v<const Format&, std::string_view>;

class LoggedArgument {
public:
    // Texts that are ready: literals, or strings the caller has anyway. They are only read,
    // so they must live until the call has passed the gate (the end of the call's statement).
    LoggedArgument(const char* text) noexcept : kind_(Kind::Utf8Text), utf8_(text) {}
    LoggedArgument(std::string_view text) noexcept : kind_(Kind::Utf8Text), utf8_(text) {}
    LoggedArgument(const std::string& text) noexcept : kind_(Kind::Utf8Text), utf8_(text) {}
    // Platform texts, logged as UTF-8.
    LoggedArgument(std::u16string_view text) noexcept : kind_(Kind::Utf16Text), utf16_(text) {}
    LoggedArgument(const std::u16string& text) noexcept : kind_(Kind::Utf16Text), utf16_(text) {}
    LoggedArgument(HSTRING text) noexcept : kind_(Kind::PlatformString), string_(text) {}
    // Numbers, in decimal.
    template <LoggedNumber Number>
    LoggedArgument(Number number) noexcept
        : kind_(std::is_signed_v<Number> ? Kind::Signed : Kind::Unsigned),
          signed_(static_cast<std::int64_t>(number)),
          unsigned_(static_cast<std::uint64_t>(number)) {}
    // Anything else: a callable that formats the text when it is needed.
    template <LogFormatter Format>
    LoggedArgument(const Format& format) noexcept
        : kind_(Kind::Formatted),
          context_(&format),
          format_([](const void* context) { return (*static_cast<const Format*>(context))(); }) {}

    // The log text; may throw std::bad_alloc.
    std::string Text() const;

private:
    enum class Kind { Utf8Text, Utf16Text, PlatformString, Signed, Unsigned, Formatted };

    Kind kind_;
    std::string_view utf8_;
    std::u16string_view utf16_;
    HSTRING string_ = nullptr;
    std::int64_t signed_ = 0;
    std::uint64_t unsigned_ = 0;
    const void* context_ = nullptr;
    std::string (*format_)(const void*) = nullptr;
};

}  // namespace standin
