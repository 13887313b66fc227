/*
 * Answers each launch by raising E_NOTIMPL, with its arguments unread.
 */
#include "frame/not_implemented.h"
#include "launch/launch_uri.h"

namespace kelvo {

ResultCode LaunchUri(const Char*, Event&, std::uint32_t*, Char**) {
    RaiseNotImplemented();
}

}  // namespace kelvo
