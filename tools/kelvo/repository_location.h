// The stand-in's repository file for one run of the tool (hosts without the platform only).
#pragma once

#ifndef _WIN32

#include <optional>
#include <string>

namespace kelvo::tool {

// The file named by --repository, else by KELVO_STANDIN_REPOSITORY, else
// $XDG_STATE_HOME/kelvo/standin.sqlite, else ~/.local/state/kelvo/standin.sqlite; made absolute.
// Raises UsageError when none of them can be formed.
std::string RepositoryLocation(const std::optional<std::string>& option);

// Creates the file's directory and names the file to the stand-in, which reads
// KELVO_STANDIN_REPOSITORY at its first use; so this runs before any library call.
void UseRepository(const std::string& file);

}  // namespace kelvo::tool

#endif
