// Platform URIs from callers' texts, one by one or as a list for a deployment request.
#pragma once

#include "platform/abi/foundation.h"
#include "platform/com_ptr.h"
#include "platform/item_list.h"

namespace kelvo {

// The platform's URI parser alone decides what it accepts; a refusal raises the exception.
ComPtr<abi::IUriRuntimeClass> MakeUri(const Char* text);

// One URI per text of the null-terminated array (null: none), in array order, all made by one
// URI factory. The array is read up to its first null entry and not beyond; nothing is
// compared or removed.
ComPtr<UriList> MakeUriList(const Char* const* texts);

// One platform string per text of the null-terminated array (null: none), in array order.
ComPtr<StringList> MakeStringList(const Char* const* texts);

}  // namespace kelvo
