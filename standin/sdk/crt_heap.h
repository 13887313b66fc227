// The C runtime's heap allocation, for a host whose C runtime routines for platform programs
// come from the platform SDK (as _wcsdup does). The block is released with free().
#pragma once

#include <cstddef>

#include <platform_sdk.h>

// As the platform's malloc: null (errno ENOMEM) for a request beyond the largest block the
// heap serves, or when the heap is exhausted.
STANDIN_API void* CrtMalloc(std::size_t bytes);
