/*
 * Turns a status number of the library into the text of its constant, for output that people and
 * scripts can read.
 */
#include "status_names.h"

namespace kelvo::tool {

// The names are string literals, so a constant renamed in kelvo.h needs its text changed here by
// hand.
std::string StatusName(kelvoResult status) {
    switch (status) {
        case KELVO_SUCCESS:
            return "KELVO_SUCCESS";
        case KELVO_FAILURE:
            return "KELVO_FAILURE";
        case KELVO_INVALID_ARGUMENT:
            return "KELVO_INVALID_ARGUMENT";
        case KELVO_CANCELED:
            return "KELVO_CANCELED";
        case KELVO_PACKAGES_IN_USE:
            return "KELVO_PACKAGES_IN_USE";
        case KELVO_BUFFER_TOO_SMALL:
            return "KELVO_BUFFER_TOO_SMALL";
        case KELVO_PACKAGE_DOWNGRADE:
            return "KELVO_PACKAGE_DOWNGRADE";
        case KELVO_FIREWALL_SERVICE_NOT_RUNNING:
            return "KELVO_FIREWALL_SERVICE_NOT_RUNNING";
        case KELVO_OUT_OF_DISK_SPACE:
            return "KELVO_OUT_OF_DISK_SPACE";
        case KELVO_PACKAGE_ALREADY_EXISTS:
            return "KELVO_PACKAGE_ALREADY_EXISTS";
        case KELVO_BLOCKED_BY_POLICY:
            return "KELVO_BLOCKED_BY_POLICY";
        case KELVO_INSTALL_POLICY_FAILURE:
            return "KELVO_INSTALL_POLICY_FAILURE";
        case KELVO_VOLUME_OFFLINE:
            return "KELVO_VOLUME_OFFLINE";
        case KELVO_REPOSITORY_CORRUPTED:
            return "KELVO_REPOSITORY_CORRUPTED";
        case KELVO_NOT_SUPPORTED_ON_FILE_SYSTEM:
            return "KELVO_NOT_SUPPORTED_ON_FILE_SYSTEM";
        // Because of this branch the compiler does not point out a missing case: a status added to
        // kelvo.h prints as its decimal number until it gets a case above.
        default:
            return "KELVO_STATUS_" + std::to_string(status);
    }
}

}  // namespace kelvo::tool
