// The suite's plain run under Wine is KELVO.dll against the platform's own runtime (Wine's):
// there, tests that need what the stand-in steers or observes only as the whole platform (the
// virtual clock, faults in the runtime's strings, events and waits, its error information,
// kernel32 routines) skip. The redirected run (support/windows/import_redirect.h) and the
// stand-in's own hosts run them all.
#pragma once

#include <gtest/gtest.h>

#ifdef KELVO_WINE_PLAIN_RUN
#define KELVO_SKIP_UNDER_WINE(reason) GTEST_SKIP() << "not on Wine's own runtime: " << (reason)
#else
#define KELVO_SKIP_UNDER_WINE(reason) static_cast<void>(0)
#endif
