// The host's base platform types and system functions. On Windows they come from the
// toolchain's system headers; on other hosts from the platform SDK header on the include path.
#pragma once

#ifdef _WIN32
#include <activation.h>
#include <inspectable.h>
#include <restrictederrorinfo.h>
#include <roapi.h>
#include <roerrorapi.h>
#include <windows.h>
#include <winstring.h>
#else
#include <platform_sdk.h>
#endif
