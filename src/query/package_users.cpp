// The security identifiers of the users who have a package, as a list that the caller owns.
// The collection is walked twice: once to count, then to copy into an array allocated once at
// its final size.
#include "platform/collection.h"
#include "platform/package_manager.h"
#include "platform/platform_string.h"
#include "query/installation_queries.h"
#include "query/users_list.h"

namespace kelvo {

ResultCode ListPackageUsers(const Char* packageFullName, Char*** users) {
    const PlatformString name = MakePlatformString(packageFullName);
    const auto manager = ActivatePackageManager();
    ComPtr<abi::PackageUserIterable> found;
    Check(manager->FindUsers(name.Get(), found.Put()));
    UsersList list(users, CountElements(*found.Get()));
    // A second walk that visits more users than the first fills the array and no more.
    WalkCollection(*found.Get(), [&list](const ComPtr<abi::IPackageUserInformation>& user) {
        if (list.Full()) return;
        PlatformString securityId;
        Check(user->get_UserSecurityId(securityId.Put()));
        list.Append(securityId.RawText());
    });
    list.HandOver();
    return ResultCode::Success;
}

}  // namespace kelvo
