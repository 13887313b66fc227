/*
 * Translates exceptions into failure codes with text, and keeps the repository failures that tests
 * plan. FailRepository stores a failure under a request name, EnterRepository throws it as a
 * PlatformFailure, and CurrentFailure turns it back into code and text inside the catch block of
 * GuardedCall. The plans share one map behind a mutex. A plan is not used up: each later request
 * of that name fails until ClearRepositoryFailures runs.
 */
#include "classes/guarded_call.h"

#include <exception>
#include <map>
#include <mutex>
#include <new>

#include "runtime/platform_failure.h"
#include "runtime/trace.h"
#include "standin/control.h"

namespace standin::classes {
namespace {

// The text of a failure: its own, else the system's for the code (without the line break).
Failure Describe(HRESULT code, std::string_view text) noexcept {
    Failure failure{code, {}};
    try {
        if (!text.empty()) {
            failure.text = Utf16(text);
        } else {
            std::u16string_view system = SystemText(code);
            // Removes one character per turn, so a closing "\r\n" takes two turns, while line
            // breaks inside the text stay. The empty test keeps back() off an empty view.
            while (!system.empty() && (system.back() == u'\n' || system.back() == u'\r'))
                system.remove_suffix(1);
            failure.text.assign(system);
        }
    } catch (const std::bad_alloc&) {
        failure.text.clear();  // the code still travels, without its text
    }
    return failure;
}

struct RepositoryFailures {
    std::mutex mutex;
    std::map<std::string, control::RepositoryFailure> byRequest;
};

RepositoryFailures& TheRepositoryFailures() {
    static RepositoryFailures failures;
    return failures;
}

}  // namespace

Failure CurrentFailure() noexcept {
    try {
        // Rethrows the exception being handled so that the clauses below can sort it by type. With
        // none being handled, this statement ends the process through std::terminate.
        throw;
    } catch (const PlatformFailure& failure) {
        return Describe(failure.code(), failure.what());
    } catch (const std::bad_alloc&) {
        // This clause must stand before std::exception, its base class, or running out of memory
        // would be reported as E_FAIL. The empty text makes Describe use the system's message.
        return Describe(E_OUTOFMEMORY, {});
    } catch (const std::exception& unexpected) {
        return Describe(E_FAIL, unexpected.what());
    } catch (...) {
        return Describe(E_FAIL, "The platform failed for a reason it cannot name.");
    }
}

void EnterRepository(const std::string& request) {
    RepositoryFailures& failures = TheRepositoryFailures();
    std::lock_guard lock(failures.mutex);
    const auto planned = failures.byRequest.find(request);
    if (planned == failures.byRequest.end()) return;
    // The exception is built while the lock is held, because planned points into the map;
    // unwinding then releases the mutex.
    throw PlatformFailure(planned->second.error, Utf8(planned->second.text));
}

void ClearRepositoryFailures() {
    RepositoryFailures& failures = TheRepositoryFailures();
    std::lock_guard lock(failures.mutex);
    failures.byRequest.clear();
}

}  // namespace standin::classes

namespace standin::control {

void FailRepository(const std::string& request, const RepositoryFailure& failure) {
    classes::RepositoryFailures& failures = classes::TheRepositoryFailures();
    std::lock_guard lock(failures.mutex);
    // A second plan for the same request replaces the first; they do not queue up as collection
    // plans do.
    failures.byRequest[request] = failure;
}

}  // namespace standin::control
