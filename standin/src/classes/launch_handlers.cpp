/*
 * Decides who handles a URI scheme. HandlerOf tries the system's own schemes first, then the
 * protocols of the user's packages, and both steps compare through SameScheme. The system schemes
 * form one process-wide list behind a mutex: it starts with the defaults, and SetSystemSchemes
 * replaces it whole rather than adding to it.
 */
#include "classes/launch_handlers.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "repository/repository.h"
#include "standin/launcher_controls.h"

namespace standin::classes {
namespace {

struct SystemSchemeSet {
    std::mutex mutex;
    std::vector<std::u16string> schemes{std::begin(control::kDefaultSystemSchemes),
                                        std::end(control::kDefaultSystemSchemes)};
};

SystemSchemeSet& TheSystemSchemes() {
    static SystemSchemeSet set;
    return set;
}

// Maps only A to Z, so u'Q' becomes u'q' while digits, signs and accented letters stay as they
// are, whatever the locale.
constexpr char16_t LowerAscii(char16_t c) noexcept {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool IsSystemScheme(std::u16string_view scheme) {
    SystemSchemeSet& set = TheSystemSchemes();
    std::lock_guard lock(set.mutex);
    return std::any_of(set.schemes.begin(), set.schemes.end(),
                       [scheme](const std::u16string& own) { return SameScheme(own, scheme); });
}

}  // namespace

bool SameScheme(std::u16string_view a, std::u16string_view b) noexcept {
    // The form of std::equal with both ends also compares lengths, so "http" and "https" differ
    // and neither view is read past its end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return LowerAscii(x) == LowerAscii(y); });
}

std::u16string HandlerOf(std::u16string_view scheme, const std::string& sid) {
    // Without this test, a package that declares an empty protocol would match a URI without a
    // scheme.
    if (scheme.empty()) return {};
    // The lock on the scheme list is already released when this returns, so it is not held while
    // the repository is read.
    if (IsSystemScheme(scheme)) return control::kSystemHandler;
    for (const repository::Package& package : repository::PackagesOfUser(sid)) {
        for (const std::u16string& protocol : package.protocols)
            if (SameScheme(protocol, scheme)) return package.fullName;
    }
    return {};
}

void SetSystemSchemes(std::vector<std::u16string> schemes) {
    SystemSchemeSet& set = TheSystemSchemes();
    std::lock_guard lock(set.mutex);
    set.schemes = std::move(schemes);
}

std::vector<std::u16string> SystemSchemes() {
    SystemSchemeSet& set = TheSystemSchemes();
    std::lock_guard lock(set.mutex);
    // Returns a copy made under the lock, so a later SetSystemSchemes does not change what the
    // caller holds.
    return set.schemes;
}

}  // namespace standin::classes
