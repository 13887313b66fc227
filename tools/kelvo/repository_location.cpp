#ifndef _WIN32

#include "repository_location.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "usage_error.h"

namespace kelvo::tool {
namespace {

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so the search moves on to the next source.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string RepositoryLocation(const std::optional<std::string>& option) {
    namespace fs = std::filesystem;
    fs::path file;
    if (option) {
        // Unlike an empty variable, an empty option is a mistake and does not fall through to the
        // environment.
        if (option->empty()) throw UsageError("--repository needs a file name");
        file = *option;
    } else if (auto named = Environment("KELVO_STANDIN_REPOSITORY")) {
        file = *named;
    } else if (auto state = Environment("XDG_STATE_HOME");
               state && fs::path(*state).is_absolute()) {
        // A relative XDG_STATE_HOME is invalid and ignored, as the base directory rules say.
        file = fs::path(*state) / "kelvo" / "standin.sqlite";
    } else if (auto home = Environment("HOME")) {
        // With HOME=/root this is /root/.local/state/kelvo/standin.sqlite.
        file = fs::path(*home) / ".local" / "state" / "kelvo" / "standin.sqlite";
    } else {
        throw UsageError(
            "no place for the stand-in's repository: give --repository <file> or set "
            "KELVO_STANDIN_REPOSITORY, XDG_STATE_HOME or HOME");
    }
    // Absolute, so that the name can never be read as anything but a file path.
    return fs::absolute(file).lexically_normal().string();
}

void UseRepository(const std::string& file) {
    std::error_code error;
    // A bare file name would have an empty parent and leave no directory to create; hence the
    // absolute path.
    const std::filesystem::path directory = std::filesystem::path(file).parent_path();
    // A directory that already exists is no error.
    std::filesystem::create_directories(directory, error);
    if (error)
        throw std::runtime_error("cannot create the directory " + directory.string() +
                                 " for the stand-in's repository: " + error.message());
    // The 1 replaces a value already set; with 0 an inherited variable would win over
    // --repository.
    if (::setenv("KELVO_STANDIN_REPOSITORY", file.c_str(), 1) != 0)
        throw std::runtime_error("cannot set KELVO_STANDIN_REPOSITORY");
}

}  // namespace kelvo::tool

#endif
