// The host's base platform types and system functions. On Windows they come from the
// toolchain's system headers, and what a toolchain may lack from our own declarations; on
// other hosts from the platform SDK header on the include path.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <activation.h>
#include <inspectable.h>
#include <oleauto.h>
#include <roapi.h>
#include <winstring.h>

#include "platform/abi/toolchain_gaps.h"
#else
#include <platform_sdk.h>
#endif
