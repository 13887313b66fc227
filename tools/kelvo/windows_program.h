// What kelvo try checks of a file before handing it to Wine: a 32-bit Windows program, since a
// text file or a 64-bit program fails inside Wine with an exit code like any installer's.
#pragma once

#ifndef _WIN32

#include <string>

namespace kelvo::tool {

// Raises std::runtime_error naming `what` and the file when it cannot be read or is not a
// 32-bit (x86) Windows program or DLL.
void CheckWindowsX86Image(const std::string& file, const std::string& what);

}  // namespace kelvo::tool

#endif
