// The names of the library's statuses, as the header spells them.
#pragma once

#include <string>

#include "kelvo.h"

namespace kelvo::tool {

// "KELVO_SUCCESS", ...; a number the header does not name gives "KELVO_STATUS_<n>".
std::string StatusName(kelvoResult status);

}  // namespace kelvo::tool
