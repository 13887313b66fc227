// The bodies of the five deployment functions. Each runs inside the asynchronous frame, which
// created `completedEvent` for the first waited step; the body closes it once that step's
// outcome is collected.
#pragma once

#include <cstdint>

#include "outcome/result_code.h"
#include "platform/event.h"
#include "platform/text.h"

namespace kelvo {

ResultCode InstallPackage(const Char* packageUri, const Char* const* dependencyPackageUris,
                          std::int32_t deploymentOptions, Event& completedEvent,
                          std::uint32_t* errorCode, Char** errorText);

ResultCode InstallPackageForAllUsers(const Char* packageUri,
                                     const Char* const* dependencyPackageUris,
                                     const Char* packageFamilyName, bool provisionForAllUsers,
                                     Event& completedEvent, std::uint32_t* errorCode,
                                     Char** errorText);

ResultCode UninstallPackage(const Char* packageFullName, Event& completedEvent,
                            std::uint32_t* errorCode, Char** errorText);

ResultCode UninstallPackageForAllUsers(const Char* packageFullName, const Char* packageFamilyName,
                                       Event& completedEvent, std::uint32_t* errorCode,
                                       Char** errorText);

ResultCode RegisterPackage(const Char* packageFullName,
                           const Char* const* dependencyPackageFullNames,
                           std::int32_t deploymentOptions, Event& completedEvent,
                           std::uint32_t* errorCode, Char** errorText);

}  // namespace kelvo
