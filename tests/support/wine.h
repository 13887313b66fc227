// Tests that need what the stand-in steers or observes only on its own hosts (the virtual
// clock, faults in the runtime's strings, events and waits, its error information, package
// files, kernel32 routines) skip under Wine, where that part of the platform is the host's.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#define KELVO_SKIP_UNDER_WINE(reason) GTEST_SKIP() << "not under Wine: " << (reason)
#else
#define KELVO_SKIP_UNDER_WINE(reason) static_cast<void>(0)
#endif
