// What an installer did to the stand-in's repository: the packages and launches before and
// after, and the difference between them (hosts without the platform only).
#pragma once

#ifndef _WIN32

#include <string>
#include <vector>

namespace kelvo::tool {

struct LaunchSeen {
    std::string uri;
    std::string handler;  // empty: nothing handled it
};

struct RepositoryState {
    struct Package {
        std::string fullName;
        std::string familyName;
        std::vector<std::string> users;  // SIDs; none: staged only
        bool provisioned = false;
    };
    std::vector<Package> packages;     // by full name
    std::vector<LaunchSeen> launches;  // in the order they were recorded
};

// The repository as the stand-in of this process reads it now.
RepositoryState ReadRepositoryState();

struct PackageChange {
    std::string fullName;
    std::vector<std::string> users;        // after the run (for a removed package: before it)
    std::vector<std::string> usersBefore;  // for a package whose users changed
};

struct RepositoryChanges {
    std::vector<PackageChange> added;         // new on the machine, registered for someone
    std::vector<PackageChange> staged;        // new on the machine, registered for nobody
    std::vector<PackageChange> provisioned;   // whose family became provisioned
    std::vector<PackageChange> removed;       // gone from the machine
    std::vector<PackageChange> usersChanged;  // on the machine before and after, other users
    std::vector<LaunchSeen> launches;         // recorded during the run
};

// The difference; the launches are those recorded after the ones `before` holds.
RepositoryChanges Compare(const RepositoryState& before, const RepositoryState& after);

}  // namespace kelvo::tool

#endif
