/*
 * Defines the three installation queries so that each raises not-implemented at once, before any
 * argument is read or output written.
 */
#include "frame/not_implemented.h"
#include "query/installation_queries.h"

namespace kelvo {

ResultCode FindInstalledPackage(const Char*, bool, std::uint8_t*) {
    RaiseNotImplemented();
}

ResultCode FindInstalledFamily(const Char*, std::uint8_t*) {
    RaiseNotImplemented();
}

ResultCode ListPackageUsers(const Char*, Char***) {
    RaiseNotImplemented();
}

}  // namespace kelvo
