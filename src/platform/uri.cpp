#include "platform/uri.h"

#include "platform/activation.h"

namespace kelvo {

ComPtr<abi::IUriRuntimeClass> MakeUri(const Char* text) {
    const PlatformString string = MakePlatformString(text);
    const auto factory = GetActivationFactory<abi::IUriRuntimeClassFactory>(abi::kUriClassName);
    ComPtr<abi::IUriRuntimeClass> uri;
    Check(factory->CreateUri(string.Get(), uri.Put()));
    return uri;
}

ComPtr<UriList> MakeUriList(const Char* const* texts) {
    auto list = UriList::Create();
    for (std::size_t i = 0; texts != nullptr && texts[i] != nullptr; ++i)
        list->Append(MakeUri(texts[i]));
    return list;
}

ComPtr<StringList> MakeStringList(const Char* const* texts) {
    auto list = StringList::Create();
    for (std::size_t i = 0; texts != nullptr && texts[i] != nullptr; ++i)
        list->Append(MakePlatformString(texts[i]));
    return list;
}

}  // namespace kelvo
