#ifndef _WIN32

#include "standin_settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "standin/control.h"
#include "usage_error.h"
#include "utf.h"

namespace kelvo::tool {
namespace {

// Must stay a single line that starts with '#': Read skips such lines and rejects others that are
// not entries.
constexpr char kHeader[] =
    "# kelvo: the stand-in's caller, users and running apps, made again at the start of every "
    "command";

std::u16string Utf16(const std::string& utf8) {
    const Wide wide = ToWide(utf8, "the settings file");
    return std::u16string(wide.begin(), wide.end());
}

void Append(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

std::string CheckedSid(const std::string& text, const std::string& what) {
    // regex_match tests the whole text: "S-1-5-18" passes with two groups of digits, "S-1-" has
    // none and fails. A SID that passes has no spaces, so it is one word in the file.
    static const std::regex kSid("S-1(-[0-9]{1,10}){1,15}");
    if (!std::regex_match(text, kSid))
        throw UsageError(what + " '" + text + "' is not a SID (S-1-5-21-...)");
    return text;
}

std::string CheckedFullName(const std::string& text, const std::string& what) {
    ToWide(text, what);  // valid UTF-8
    const bool plain = !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        // Without the cast, a signed char would make the bytes of non-ASCII letters negative, and
        // they would count as control characters. Spaces are refused because Read splits a line at
        // them.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
    if (!plain) throw UsageError(what + " must be a package full name, without spaces");
    return text;
}

StandinSettingsFile::StandinSettingsFile(const std::string& repository)
    : path_(repository + ".settings") {}

StandinSettings StandinSettingsFile::Read() const {
    StandinSettings settings;
    std::ifstream file(path_);
    if (!file) return settings;
    const auto broken = [this](const std::string& line) {
        return std::runtime_error("the stand-in settings file " + path_ +
                                  " holds a line the tool did not write: '" + line +
                                  "'; 'kelvo standin reset' starts afresh");
    };
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.front() == '#') continue;
        std::istringstream words(line);
        std::string key, value, extra;
        // Exactly two words: a missing value and a third word are both errors.
        if (!(words >> key >> value) || (words >> extra)) throw broken(line);
        try {
            // Another value, as in "elevated maybe", falls through to the last branch and is
            // reported as a broken line.
            if (key == "elevated" && (value == "yes" || value == "no"))
                settings.elevated = value == "yes";
            else if (key == "current-user")
                settings.currentUser = CheckedSid(value, "current-user");
            else if (key == "user")
                Append(settings.users, CheckedSid(value, "user"));
            else if (key == "running")
                Append(settings.runningApps, CheckedFullName(value, "running"));
            else
                throw broken(line);
        } catch (const UsageError&) {
            // A bad value in the file is no mistake in the command line, so the UsageError is
            // turned into the error that names the file.
            throw broken(line);
        }
    }
    return settings;
}

void StandinSettingsFile::Write(const StandinSettings& settings) const {
    // Written aside and renamed over, so that a reader never sees half a file.
    const std::string written = path_ + ".new";
    {
        // trunc discards what an interrupted run left behind, and the inner block closes the
        // stream before the rename.
        std::ofstream file(written, std::ios::trunc);
        file << kHeader << '\n';
        if (settings.elevated) file << "elevated " << (*settings.elevated ? "yes" : "no") << '\n';
        if (settings.currentUser) file << "current-user " << *settings.currentUser << '\n';
        for (const std::string& sid : settings.users) file << "user " << sid << '\n';
        for (const std::string& app : settings.runningApps) file << "running " << app << '\n';
        // Pushes out the buffered text so that a full disk shows in the test below; the destructor
        // would hide it.
        file.flush();
        if (!file) throw std::runtime_error("cannot write the stand-in settings file " + written);
    }
    std::error_code error;
    std::filesystem::rename(written, path_, error);
    if (error)
        throw std::runtime_error("cannot replace the stand-in settings file " + path_ + ": " +
                                 error.message());
}

void StandinSettingsFile::Remove() const {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void StandinSettingsFile::Apply() const {
    const StandinSettings settings = Read();
    if (settings.elevated) standin::control::SetElevated(*settings.elevated);
    for (const std::string& sid : settings.users) standin::control::AddUser(sid);
    if (settings.currentUser) standin::control::SetCurrentUser(*settings.currentUser);
    for (const std::string& app : settings.runningApps)
        standin::control::SetAppsRunning(Utf16(app), true);
}

// Apply must have run earlier in the same process: the controls hold for one process only, so the
// listed apps would otherwise count as closed.
void StandinSettingsFile::KeepWhatTheCommandLeft() const {
    StandinSettings settings = Read();
    const auto closed = [](const std::string& app) {
        return !standin::control::AppsRunning(Utf16(app));
    };
    const auto kept =
        std::remove_if(settings.runningApps.begin(), settings.runningApps.end(), closed);
    // Nothing was closed, so the file is not rewritten, nor created where there was none.
    if (kept == settings.runningApps.end()) return;
    settings.runningApps.erase(kept, settings.runningApps.end());
    Write(settings);
}

}  // namespace kelvo::tool

#endif
