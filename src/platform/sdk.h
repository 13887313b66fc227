// The host's base platform types and system functions. On Windows they come from the
// toolchain's system headers, and what a toolchain may lack from our own declarations; on
// other hosts, and where KELVO_HOST_PLATFORM_SDK says so, from the platform SDK header on the
// include path.
#pragma once

#if defined(_WIN32) && !defined(KELVO_HOST_PLATFORM_SDK)
#define KELVO_WINDOWS_SDK 1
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
