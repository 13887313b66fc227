// The whole program but its entry point: reads the command line, runs one command and gives
// the exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kelvo::tool {

// `words` are the arguments after the program's name, in UTF-8. `errIsTerminal`: `err` is a
// person's terminal, which hears what a long call waits for.
int Run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
        bool errIsTerminal = false);

}  // namespace kelvo::tool
