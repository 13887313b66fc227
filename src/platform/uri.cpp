#include "platform/uri.h"

#include "platform/activation.h"

namespace kelvo {
namespace {

ComPtr<abi::IUriRuntimeClassFactory> UriFactory() {
    return GetActivationFactory<abi::IUriRuntimeClassFactory>(abi::kUriClassName);
}

ComPtr<abi::IUriRuntimeClass> CreateUri(abi::IUriRuntimeClassFactory& factory,
                                        const PlatformString& string) {
    ComPtr<abi::IUriRuntimeClass> uri;
    Check(factory.CreateUri(string.Get(), uri.Put()));
    return uri;
}

// The entries before the array's first null pointer (none for a null array).
std::size_t CountTexts(const Char* const* texts) noexcept {
    std::size_t count = 0;
    while (texts != nullptr && texts[count] != nullptr) ++count;
    return count;
}

}  // namespace

ComPtr<abi::IUriRuntimeClass> MakeUri(const Char* text) {
    const PlatformString string = MakePlatformString(text);
    return CreateUri(*UriFactory().Get(), string);
}

// One factory makes every URI of the list: activating it again for each text would only repeat
// the class lookup and a platform string. It is asked for where MakeUri would ask for it, after
// the first text's string, so that an empty list asks for nothing.
ComPtr<UriList> MakeUriList(const Char* const* texts) {
    const std::size_t count = CountTexts(texts);
    auto list = UriList::Create(count);
    ComPtr<abi::IUriRuntimeClassFactory> factory;
    for (std::size_t i = 0; i < count; ++i) {
        const PlatformString string = MakePlatformString(texts[i]);
        if (!factory) factory = UriFactory();
        list->Append(CreateUri(*factory.Get(), string));
    }
    return list;
}

ComPtr<StringList> MakeStringList(const Char* const* texts) {
    const std::size_t count = CountTexts(texts);
    auto list = StringList::Create(count);
    for (std::size_t i = 0; i < count; ++i) list->Append(MakePlatformString(texts[i]));
    return list;
}

}  // namespace kelvo
