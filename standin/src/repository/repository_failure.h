// How a failed SQLite call reaches the stand-in's callers: as the platform failure (an HRESULT
// and a text naming the repository file), never as a bare exception.
#pragma once

#include <string>

#include <platform_sdk.h>

#include "runtime/platform_failure.h"

struct sqlite3;

namespace standin::repository {

// A busy repository: another program held its lock past the bounded wait.
// HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION): the file is locked by another process.
inline constexpr HRESULT kRepositoryLocked = static_cast<HRESULT>(0x80070021u);
// A file that is not a repository, or a corrupted one: ERROR_PACKAGE_REPOSITORY_CORRUPTED.
inline constexpr HRESULT kRepositoryCorrupted = static_cast<HRESULT>(0x80073CFEu);
// The file cannot be opened or created: HRESULT_FROM_WIN32(ERROR_OPEN_FAILED).
inline constexpr HRESULT kRepositoryOpenFailed = static_cast<HRESULT>(0x8007006Eu);
// The disk is full: HRESULT_FROM_WIN32(ERROR_DISK_FULL).
inline constexpr HRESULT kRepositoryDiskFull = static_cast<HRESULT>(0x80070070u);
// A read or write of the file failed: HRESULT_FROM_WIN32(ERROR_IO_DEVICE).
inline constexpr HRESULT kRepositoryIoError = static_cast<HRESULT>(0x8007045Du);

// The failure for SQLite's `result` (an extended result code) from `what` on the repository
// `repositoryName` (its file, or the in-memory one).
PlatformFailure RepositoryFailure(int result, const std::string& repositoryName, const char* what,
                                  const std::string& detail);

// The failure for a file that holds an SQLite database that is not a package repository.
PlatformFailure NotARepository(const std::string& repositoryName, const std::string& why);

}  // namespace standin::repository
