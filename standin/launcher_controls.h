// Controls of the stand-in's launcher, for tests, benchmarks and tools only: which URI schemes
// the system itself handles, beside those that the user's packages declare. What was launched
// is observed with control::Launches().
#pragma once

#include <string>
#include <vector>

#include "standin/control.h"

namespace standin::control {

// The handler of a launch record whose scheme the system handled. No package full name can
// be spelled so.
inline constexpr char16_t kSystemHandler[] = u"<system>";

// The system's own schemes after ResetSystemSchemes(): the web and mail.
inline constexpr const char16_t* kDefaultSystemSchemes[] = {u"http", u"https", u"mailto"};

// Replaces the system's schemes (compared without regard to case, as URI schemes are).
STANDIN_CONTROL void SetSystemSchemes(const std::vector<std::u16string>& schemes);
STANDIN_CONTROL std::vector<std::u16string> SystemSchemes();
// Back to kDefaultSystemSchemes.
STANDIN_CONTROL void ResetSystemSchemes();

// Takes a package off the machine for every user, as a removal does, without a deployment.
STANDIN_CONTROL void RemoveFromMachine(const std::u16string& packageFullName);

}  // namespace standin::control
