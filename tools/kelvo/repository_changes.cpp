#ifndef _WIN32

#include "repository_changes.h"

#include <cstddef>
#include <map>

#include "standin/control.h"
#include "utf.h"

namespace kelvo::tool {
namespace {

// The values point into `state`, which must outlive the map and keep its package vector unchanged.
std::map<std::string, const RepositoryState::Package*> ByName(const RepositoryState& state) {
    std::map<std::string, const RepositoryState::Package*> packages;
    for (const auto& package : state.packages) packages[package.fullName] = &package;
    return packages;
}

}  // namespace

RepositoryState ReadRepositoryState() {
    RepositoryState state;
    for (const auto& package : standin::control::MachinePackages())
        state.packages.push_back({ToUtf8(package.fullName), ToUtf8(package.familyName),
                                  package.registeredFor, package.provisioned});
    for (const auto& launch : standin::control::Launches())
        state.launches.push_back({ToUtf8(launch.uri), ToUtf8(launch.handler)});
    return state;
}

RepositoryChanges Compare(const RepositoryState& before, const RepositoryState& after) {
    RepositoryChanges changes;
    const auto earlier = ByName(before);
    const auto later = ByName(after);
    for (const auto& [name, package] : later) {
        const auto found = earlier.find(name);
        const RepositoryState::Package* old = found == earlier.end() ? nullptr : found->second;
        if (old == nullptr)
            (package->users.empty() ? changes.staged : changes.added)
                .push_back({name, package->users, {}});
        else if (old->users != package->users)
            changes.usersChanged.push_back({name, package->users, old->users});
        // Separate from the branches above: a package that is new and provisioned is listed twice,
        // once here and once under added or staged.
        if (package->provisioned && (old == nullptr || !old->provisioned))
            changes.provisioned.push_back({name, package->users, {}});
    }
    for (const auto& [name, package] : earlier)
        if (later.count(name) == 0) changes.removed.push_back({name, package->users, {}});
    // A repository emptied during the run recorded all of its launches then.
    const std::size_t first =
        after.launches.size() >= before.launches.size() ? before.launches.size() : 0;
    // With 3 launches before and 5 after, the last 2 are copied; with 3 before and 1 after,
    // `first` is 0 and that one is copied.
    changes.launches.assign(after.launches.begin() + static_cast<std::ptrdiff_t>(first),
                            after.launches.end());
    return changes;
}

}  // namespace kelvo::tool

#endif
