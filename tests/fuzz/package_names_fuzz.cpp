// kelvoGetPackageFullName and kelvoGetPackageFamilyName with any version, architecture and
// free texts, any of them null, and buffers of any size that are exactly that size: the
// results stay within the length protocol, nothing is written beyond the buffer, and the two
// names of one identity agree.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "kelvo.h"
#include "standin/control.h"

namespace {

using kelvo::fuzz::Broken;

// The largest names the platform composes, with their NUL.
constexpr std::uint32_t kFullNameSize = 128;
constexpr std::uint32_t kFamilyNameSize = 65;

struct Answer {
    kelvoResult result = KELVO_FAILURE;
    std::u16string name;
};

// Checks the length protocol of one composition into a buffer of exactly `size` units.
// `nullRequired`: a text the function needs is null, which it refuses as an invalid argument.
template <class Compose>
Answer Composed(std::uint32_t size, bool nullBuffer, bool nullRequired, std::uint32_t largest,
                Compose compose) {
    std::vector<kelvoChar> buffer(size, u'#');
    kelvoChar* target = nullBuffer ? nullptr : buffer.data();
    std::uint32_t length = size;
    Answer answer;
    answer.result = compose(target, &length);
    if (nullRequired) {
        if (answer.result != KELVO_INVALID_ARGUMENT || length != size)
            Broken("a null version or architecture was not refused");
        return answer;
    }
    switch (answer.result) {
        case KELVO_SUCCESS: {
            if (length != size) Broken("Success changed the caller's length");
            if (target == nullptr) Broken("Success without a buffer");
            std::size_t end = 0;
            while (end < size && buffer[end] != 0) ++end;
            if (end == size) Broken("the name has no NUL inside the buffer");
            answer.name.assign(buffer.data(), end);
            if (answer.name.size() + 1 > largest) Broken("a name longer than the platform's");
            break;
        }
        case KELVO_BUFFER_TOO_SMALL:
            if (length <= size || length > largest) Broken("BufferTooSmall with a wrong size");
            break;
        case KELVO_FAILURE:
            if (length != size) Broken("Failure changed the caller's length");
            break;
        default:
            Broken("a result the name functions never return");
    }
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvo::fuzz::Input input(data, size);
    const std::uint8_t nulls = input.Byte();  // bit i: text i is a null pointer
    const std::uint8_t bufferSize = input.Byte();
    const std::vector<std::u16string> texts = input.Texts(5);
    const auto text = [&](std::size_t i) -> const kelvoChar* {
        return (nulls >> i & 1) != 0 ? nullptr : texts[i].c_str();
    };
    const kelvoChar* name = text(0);
    const kelvoChar* version = text(1);
    const kelvoChar* architecture = text(2);
    const kelvoChar* publisher = text(3);
    const kelvoChar* resourceId = text(4);
    const bool nullBuffer = (nulls & 0x20) != 0;

    const Answer full =
        Composed(bufferSize, nullBuffer, version == nullptr || architecture == nullptr,
                 kFullNameSize, [&](kelvoChar* buffer, std::uint32_t* length) {
                     return kelvoGetPackageFullName(name, version, architecture, publisher,
                                                    resourceId, buffer, length);
                 });
    const Answer family =
        Composed(bufferSize, nullBuffer, architecture == nullptr, kFamilyNameSize,
                 [&](kelvoChar* buffer, std::uint32_t* length) {
                     return kelvoGetPackageFamilyName(name, architecture, publisher, resourceId,
                                                      buffer, length);
                 });
    // One identity, two names: Name_..._PublisherId and Name_PublisherId.
    if (full.result == KELVO_SUCCESS && family.result == KELVO_SUCCESS) {
        const std::size_t cut = family.name.rfind(u'_');
        if (cut == std::u16string::npos) Broken("a family name without its publisher id");
        const std::u16string publisherId = family.name.substr(cut);
        if (full.name.compare(0, cut + 1, family.name, 0, cut + 1) != 0)
            Broken("the full name does not begin with the family's package name");
        if (full.name.size() < publisherId.size() ||
            full.name.compare(full.name.size() - publisherId.size(), publisherId.size(),
                              publisherId) != 0)
            Broken("the full name does not end with the family's publisher id");
    }
    if (full.result == KELVO_SUCCESS && family.result == KELVO_FAILURE &&
        bufferSize >= kFamilyNameSize)
        Broken("a full name composed whose family name is refused");
    standin::control::ClearCalls();
    return 0;
}
