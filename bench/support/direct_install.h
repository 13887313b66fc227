// kelvoInstallPackage's platform calls issued directly, in the library's order, with nothing of
// the library around them: the floor of an install, whether its operation is already final or
// completes later on a stand-in worker.
#pragma once

#include <optional>

#include "support/direct_calls.h"

namespace kelvo::bench {

inline constexpr Char kPackageUri[] = KELVO_TEXT("file:///opt/packages/app.msix");
inline constexpr int kMostDependencies = 8;

// How the direct calls obtain the URI factory: as MakeUri does (once per URI), once per
// list of dependencies and once for the package, or once for the whole request.
enum class UriFactories { PerUri, PerList, PerCall };

// Where the direct install's completion handler lives. A worker may drop the platform's last
// reference to it after the caller's wait has returned, so it must outlive the call: the
// caller waits for that with AwaitRelease(), outside the timed interval.
class HandlerSlot {
public:
    FixedCompletionHandler& Make(HANDLE ownEvent);
    // True once the platform has let go of the handler (at once for a final operation).
    bool Released() const noexcept { return !handler_ || handler_->Released(); }
    void AwaitRelease() noexcept;

private:
    std::optional<FixedCompletionHandler> handler_;
};

// The install of kPackageUri with the null-terminated `dependencies` (at most
// kMostDependencies), its handler in `slot`.
HRESULT DirectInstall(const Char* const* dependencies, UriFactories factories, HandlerSlot& slot);

}  // namespace kelvo::bench
