// The Wine side of kelvo try: Wine found on PATH, a 32-bit prefix made or reused, the
// stand-in's runtime classes registered in it, and the environment its programs run with.
#pragma once

#ifndef _WIN32

#include <optional>
#include <string>
#include <vector>

namespace kelvo::tool {

struct WineTools {
    std::string wine;
    std::string wineserver;
};

// The programs on PATH; raises std::runtime_error saying what to install when one is missing.
WineTools FindWine();

class WinePrefix {
public:
    // `kept`: a prefix in that directory, reused when it is one and made when the directory is
    // absent or empty, and left there. Otherwise a fresh prefix in a temporary directory,
    // removed again by the destructor. Raises std::runtime_error when it cannot be made.
    WinePrefix(WineTools tools, const std::optional<std::string>& kept);
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;
    ~WinePrefix();

    const std::string& Directory() const { return directory_; }
    const WineTools& Tools() const { return tools_; }

    // The Windows name of an absolute Linux path, on the prefix's Z: drive.
    static std::string WindowsPath(const std::string& absolutePath);

    // The process environment with the prefix chosen, headless defaults for Wine's debug output
    // and its Mono and Gecko installers, and `extra` (NAME=value) set.
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;

    // Registers the stand-in's runtime classes in the prefix, in `standinDll` (a Linux path).
    void RegisterStandin(const std::string& standinDll) const;

    // Ends every process of the prefix, its server's included.
    void EndItsProcesses() const noexcept;

private:
    void Make() const;
    WineTools tools_;
    std::string directory_;
    bool temporary_ = false;
};

}  // namespace kelvo::tool

#endif
