// The stand-in's "Windows.Foundation.Uri": URI objects made by its factory (see factories.h),
// and what the rest of the stand-in (package manager, launcher) reads from them. These
// helpers leave no call record and meet no planned fault; an object that is not the
// stand-in's own gives the empty results.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/abi/foundation.h"

namespace standin::classes {

// The lower-case scheme ("file", "http", "ms-settings").
std::u16string SchemeOf(kelvo::abi::IUriRuntimeClass* uri);

// The URI as its AbsoluteUri property gives it.
std::u16string AbsoluteUriOf(kelvo::abi::IUriRuntimeClass* uri);

// For a file: URI without a host (or with localhost), the percent-decoded host path
// (file:///tmp/a%20b.msix -> "/tmp/a b.msix"; an implicit drive path C:\dir\x.msix ->
// "C:/dir/x.msix"); nullopt for other URIs.
std::optional<std::string> LocalFilePathOf(kelvo::abi::IUriRuntimeClass* uri);

// Makes a URI object as the factory's CreateUri does (E_POINTER for the empty text,
// E_INVALIDARG with the platform's message for a text that is no absolute URI), without
// call record or planned fault.
HRESULT CreateUri(std::u16string_view text, kelvo::abi::IUriRuntimeClass** uri);

// The reference `relative` resolved against the absolute URI `base` (RFC 3986 section 5.2),
// with CreateUri's answers for `base`.
HRESULT CreateUriWithRelative(std::u16string_view base, std::u16string_view relative,
                              kelvo::abi::IUriRuntimeClass** uri);

}  // namespace standin::classes
