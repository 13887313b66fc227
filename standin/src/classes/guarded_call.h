// The edges of the stand-in's work: nothing thrown inside may cross the binary interface or end
// a worker. What was thrown becomes the platform's failure: a PlatformFailure its code and text,
// running out of memory E_OUTOFMEMORY, anything else E_FAIL with what is known of it.
#pragma once

#include <string>

#include <platform_sdk.h>

#include "runtime/error_info.h"

namespace standin::classes {

struct Failure {
    HRESULT code = E_FAIL;
    std::u16string text;  // never empty, unless memory ran out while making it
};

// The failure that the exception being handled stands for. Call it only inside a catch block.
Failure CurrentFailure() noexcept;

template <class Body>
HRESULT GuardedCall(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        const Failure failure = CurrentFailure();
        return Originate(failure.code, failure.text);
    }
}

// Where a request starts on the repository ("PackageManager" for the activation, the operation's
// plan name for its work, the method's name for a query). Throws the failure that a test
// planned there (control::FailRepository), as a busy or corrupt repository file does.
void EnterRepository(const std::string& request);

void ClearRepositoryFailures();

}  // namespace standin::classes
