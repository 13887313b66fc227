/*
 * Answers four of the five deployment requests by raising not-implemented, with no argument read;
 * other files define the same signatures with working bodies, so a program can link only one
 * definition of each.
 */
#include "deploy/deployment_requests.h"
#include "frame/not_implemented.h"

namespace kelvo {

ResultCode InstallPackageForAllUsers(const Char*, const Char* const*, const Char*, bool, Event&,
                                     std::uint32_t*, Char**) {
    RaiseNotImplemented();
}

ResultCode UninstallPackage(const Char*, Event&, std::uint32_t*, Char**) {
    RaiseNotImplemented();
}

ResultCode UninstallPackageForAllUsers(const Char*, const Char*, Event&, std::uint32_t*, Char**) {
    RaiseNotImplemented();
}

ResultCode RegisterPackage(const Char*, const Char* const*, std::int32_t, Event&, std::uint32_t*,
                           Char**) {
    RaiseNotImplemented();
}

}  // namespace kelvo
