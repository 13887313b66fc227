// The bodies of the installation queries; each runs inside the query frame.
#pragma once

#include <cstdint>

#include "outcome/result_code.h"
#include "platform/text.h"

namespace kelvo {

// Sets *installed to 1 when the package is installed for the calling user (forCurrentUser) or
// for any user.
ResultCode FindInstalledPackage(const Char* packageFullName, bool forCurrentUser,
                                std::uint8_t* installed);

// Sets *installed to 1 when any package of the family is installed for the calling user.
ResultCode FindInstalledFamily(const Char* packageFamilyName, std::uint8_t* installed);

// Stores the users list in *users once it is built.
ResultCode ListPackageUsers(const Char* packageFullName, Char*** users);

}  // namespace kelvo
