// The stand-in's caller, users and running apps as set from the shell. The stand-in's controls
// act in one process only, and each kelvo command is a process of its own, so the tool keeps
// these settings in a file of its own beside the repository file and makes them again at the
// start of every command (hosts without the platform only).
#pragma once

#ifndef _WIN32

#include <optional>
#include <string>
#include <vector>

namespace kelvo::tool {

struct StandinSettings {
    std::optional<bool> elevated;            // absent: as the stand-in has it (elevated)
    std::optional<std::string> currentUser;  // a SID; absent: the stand-in's default
    std::vector<std::string> users;          // SIDs added to the machine's users
    std::vector<std::string> runningApps;    // full names of the packages whose apps run
};

class StandinSettingsFile {
public:
    // The settings of the repository file `repository`: `<repository>.settings`.
    explicit StandinSettingsFile(const std::string& repository);

    const std::string& Path() const { return path_; }

    // The settings in the file; none when there is no file. A file that is not one of the
    // tool's raises std::runtime_error.
    StandinSettings Read() const;
    void Write(const StandinSettings& settings) const;
    // Back to the stand-in's defaults.
    void Remove() const;

    // Sets the stand-in's caller, users and running apps as the file says.
    void Apply() const;
    // Forgets the running apps that the command closed (a forced reinstall, a removal).
    void KeepWhatTheCommandLeft() const;

private:
    std::string path_;
};

// A SID as the platform writes it (S-1-...); raises UsageError naming `what` otherwise.
std::string CheckedSid(const std::string& text, const std::string& what);
// A package full name that the settings file can hold: UTF-8 text without spaces or control
// characters; raises UsageError naming `what` otherwise.
std::string CheckedFullName(const std::string& text, const std::string& what);

}  // namespace kelvo::tool

#endif
