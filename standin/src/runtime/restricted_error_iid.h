// The identifier of IRestrictedErrorInfo, which the library never asks for by IID (it only
// receives the interface from GetRestrictedErrorInfo) and so does not declare.
#pragma once

#include "platform/abi/iid.h"

namespace kelvo::abi {

KELVO_ABI_IID(IRestrictedErrorInfo, 0x82ba7092, 0x4c88, 0x427d, 0xa7, 0xbc, 0x16, 0xdd, 0x93, 0xfe,
              0xb6, 0x7e);

}  // namespace kelvo::abi
