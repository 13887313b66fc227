// UTF-8 <-> UTF-16 for logs, the repository and messages. Ill-formed input becomes U+FFFD
// rather than failing: these texts are for reading, not for round trips of broken data.
#include <cstdint>
#include <string>

#include "runtime/logged_argument.h"
#include "runtime/trace.h"

namespace standin {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Writes `code` at `out` and returns the end of what it wrote (at most four bytes).
char* PutUtf8(char* out, char32_t code) noexcept {
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// Decodes one UTF-8 sequence at `i`, advancing past it; rejects overlong forms, surrogates and
// values beyond U+10FFFF.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) noexcept {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size()) return kReplacement;
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return kReplacement;
        code = (code << 6) | (next & 0x3F);
        ++i;
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return kReplacement;
    return code;
}

// The code point at `in` (a surrogate pair as one, leaving `in` at its second unit); a lone
// surrogate is U+FFFD.
char32_t CodeAt(const char16_t*& in, const char16_t* last) noexcept {
    const char32_t code = *in;
    if (code < 0xD800 || code > 0xDFFF) return code;
    if (IsHighSurrogate(code) && in + 1 != last && IsLowSurrogate(in[1])) {
        ++in;
        return 0x10000 + ((code - 0xD800) << 10) + (*in - 0xDC00);
    }
    return kReplacement;
}

std::size_t Utf8Length(char32_t code) noexcept {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

}  // namespace

// Measured first, then written in place: texts of megabytes come through here. Every logged
// text does too, most of them ASCII, which takes one comparison a unit.
std::string Utf8(std::u16string_view text) {
    const char16_t* const first = text.data();
    const char16_t* const last = first + text.size();
    std::size_t length = 0;
    for (const char16_t* in = first; in != last; ++in)
        length += *in < 0x80 ? 1 : Utf8Length(CodeAt(in, last));
    std::string out(length, '\0');
    char* end = out.data();
    for (const char16_t* in = first; in != last; ++in) {
        if (*in < 0x80)
            *end++ = static_cast<char>(*in);
        else
            end = PutUtf8(end, CodeAt(in, last));
    }
    return out;
}

std::string Utf8(HSTRING text) {
    UINT32 length = 0;
#ifdef KELVO_WINDOWS_SDK
    const char16_t* buffer = platform::RawBuffer(text, &length);
#else
    const PCWSTR buffer = WindowsGetStringRawBuffer(text, &length);
#endif
    return Utf8(std::u16string_view(buffer, length));
}

// Written into a buffer of the largest size (no text has more UTF-16 units than UTF-8 bytes),
// ASCII byte by byte: package files bring texts of megabytes through here.
std::u16string Utf16(std::string_view text) {
    std::u16string out(text.size(), u'\0');
    char16_t* const begin = out.data();
    char16_t* end = begin;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            *end++ = byte;
            ++i;
            continue;
        }
        char32_t code = DecodeUtf8(text, i);
        if (code < 0x10000) {
            *end++ = static_cast<char16_t>(code);
        } else {
            code -= 0x10000;
            *end++ = static_cast<char16_t>(0xD800 + (code >> 10));
            *end++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        }
    }
    out.resize(static_cast<std::size_t>(end - begin));
    return out;
}

std::u16string Text(HSTRING text) {
    UINT32 length = 0;
#ifdef KELVO_WINDOWS_SDK
    const char16_t* buffer = platform::RawBuffer(text, &length);
#else
    const PCWSTR buffer = WindowsGetStringRawBuffer(text, &length);
#endif
    return std::u16string(buffer, length);
}

HRESULT MakeString(std::u16string_view text, HSTRING* string) noexcept {
    return WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), string);
}

std::string LoggedArgument::Text() const {
    switch (kind_) {
        case Kind::Utf8Text:
            return std::string(utf8_);
        case Kind::Utf16Text:
            return Utf8(utf16_);
        case Kind::PlatformString:
            return Utf8(string_);
        case Kind::Signed:
            return std::to_string(signed_);
        case Kind::Unsigned:
            return std::to_string(unsigned_);
        case Kind::Formatted:
            return format_(context_);
    }
    return {};
}

}  // namespace standin
