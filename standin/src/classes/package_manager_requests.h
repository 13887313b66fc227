// Pieces shared by the package manager's requests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/abi/deployment.h"
#include "repository/deployment.h"

namespace standin::classes {

// The package's location as a request keeps it; the empty location for a null URI.
repository::PackageLocation LocationOf(kelvo::abi::IUriRuntimeClass* uri);

// Reads the caller's URI list (the platform reads it during the call), in its order.
HRESULT ReadLocations(kelvo::abi::UriIterable* uris,
                      std::vector<repository::PackageLocation>& locations);

// The URIs one a line, for the call log.
std::string JoinUris(const std::vector<repository::PackageLocation>& locations);

// Starts the deployment operation `name` (for plans: "AddPackageAsync", ...) whose real work is
// `work`, run where the operation ends.
HRESULT StartDeployment(const std::string& name,
                        std::function<repository::DeploymentOutcome()> work,
                        kelvo::abi::IDeploymentOperation** operation);

// Logs the request and refuses it with E_NOTIMPL, as for requests the stand-in does not model.
HRESULT RefuseNotImplemented(const char* operation);

}  // namespace standin::classes
