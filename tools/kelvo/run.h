// The whole program but its entry point: reads the command line, runs one command and gives
// the exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kelvo::tool {

// `words` are the arguments after the program's name, in UTF-8.
int Run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace kelvo::tool
