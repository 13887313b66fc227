// Who handles a URI scheme for a user: a package registered for the user that declares the
// scheme as a protocol, or the system itself for its own schemes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace standin::classes {

// URI schemes are compared without regard to case (ASCII letters only, as schemes are).
bool SameScheme(std::u16string_view a, std::u16string_view b) noexcept;

// The handler of `scheme` for the user `sid`: control::kSystemHandler for a system scheme (the
// system's default keeps its schemes, as it does when a package declares one of them), else
// the full name of the first of the user's packages, by full name, that declares it; empty
// when nobody handles it.
std::u16string HandlerOf(std::u16string_view scheme, const std::string& sid);

void SetSystemSchemes(std::vector<std::u16string> schemes);
std::vector<std::u16string> SystemSchemes();

}  // namespace standin::classes
