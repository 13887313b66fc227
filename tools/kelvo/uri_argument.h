// Where a command expects a URI, the user may give a file path: the tool, not the library,
// turns it into a file: URI.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::tool {

// True when the text starts with a URI scheme of two or more characters and a colon
// ("file:", "https:", "contoso-notes:"); a single letter is a drive ("C:\pkg").
bool HasScheme(std::string_view text);

// A URI, and the empty text, stay as they are; anything else is a path, made absolute and
// written as file:///..., every byte but A-Z a-z 0-9 - . _ ~ / : percent-encoded.
std::string UriArgument(const std::string& text);

}  // namespace kelvo::tool
