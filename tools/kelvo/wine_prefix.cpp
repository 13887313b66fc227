/*
 * Finds Wine, makes or reuses a 32-bit prefix, and runs Wine's own tools in it. These runs take
 * their variables from Environment, whose WINEPREFIX picks the prefix, so directory_ has to be set
 * before Make, RegisterStandin or EndItsProcesses is called. A prefix in a temporary directory is
 * ended and deleted with its object, while a kept one stays in place. A tool that fails or
 * overruns its time limit ends in std::runtime_error, except during cleanup, where errors are
 * ignored.
 */
#ifndef _WIN32

#include "wine_prefix.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "child_process.h"
#include "utf.h"

// Declared outside the namespace, so that it names the C library's variable and not a new one in
// kelvo::tool.
extern char** environ;

namespace kelvo::tool {
namespace {

namespace fs = std::filesystem;

// A first boot of a prefix on a slow machine; a registration or a shutdown takes a second.
constexpr std::chrono::minutes kPrefixBound{5};
constexpr std::chrono::minutes kToolBound{1};

const char* const kStandinClasses[] = {
    "Windows.Foundation.Uri",
    "Windows.Management.Deployment.PackageManager",
    "Windows.System.Launcher",
};

std::optional<std::string> OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string directories = path;
    std::size_t start = 0;
    // With "/a:/b", start goes 0, 3, 6 and the loop ends at 6, past the size 5. Empty entries are
    // skipped, where a shell would read them as the current directory.
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        const std::string directory = directories.substr(start, end - start);
        if (!directory.empty()) {
            const std::string candidate = directory + "/" + program;
            // A directory can pass X_OK too, hence the second test.
            if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate))
                return fs::absolute(candidate).string();
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool IsWinePrefix(const fs::path& directory) {
    return fs::is_directory(directory / "drive_c") && fs::exists(directory / "dosdevices");
}

// The directory test comes first because directory_iterator throws on a path that is missing or no
// directory.
bool IsEmptyDirectory(const fs::path& directory) {
    return fs::is_directory(directory) &&
           fs::directory_iterator(directory) == fs::directory_iterator();
}

// A .reg line's string value: backslashes and quotes escaped.
std::string RegString(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // Z:\opt\x.dll comes out as "Z:\\opt\\x.dll", with the quotes around it.
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return "\"" + escaped + "\"";
}

// reg import reads UTF-16 with its byte order mark, so that any path survives.
void WriteUtf16File(const fs::path& file, const std::string& utf8) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // FF FE marks little-endian text, so each unit below goes out low byte first.
    out.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFE));
    for (const kelvoChar unit : ToWide(utf8, "the registration"))
        out.put(static_cast<char>(unit & 0xFF)).put(static_cast<char>(unit >> 8));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

WineTools FindWine() {
    WineTools tools;
    // Pairs each program name with the field that takes its path; the first one not found ends the
    // search.
    for (auto [program, found] :
         {std::pair{"wine", &tools.wine}, std::pair{"wineserver", &tools.wineserver}}) {
        const auto path = OnPath(program);
        if (!path)
            throw std::runtime_error(
                std::string("Wine is needed to run the installer, and ") + program +
                " is not on PATH: install Wine for 32-bit programs (on Debian: dpkg "
                "--add-architecture i386, then apt-get install wine wine32)");
        *found = *path;
    }
    return tools;
}

WinePrefix::WinePrefix(WineTools tools, const std::optional<std::string>& kept)
    : tools_(std::move(tools)) {
    if (!kept) {
        std::string pattern = (fs::temp_directory_path() / "kelvo-try-XXXXXX").string();
        // mkdtemp makes the directory and writes its name over the X's in place, so pattern then
        // holds the real path.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary directory for the Wine prefix in " +
                                     fs::temp_directory_path().string());
        directory_ = pattern;
        temporary_ = true;
        // The destructor does not run for an object whose constructor throws, so a failed boot has
        // to be cleaned up here.
        try {
            Make();
        } catch (...) {
            EndItsProcesses();  // a boot that failed half-way may have left its server running
            std::error_code ignored;
            fs::remove_all(directory_, ignored);
            throw;
        }
        return;
    }
    if (kept->empty()) throw std::runtime_error("--keep-prefix needs a directory");
    const fs::path directory = fs::absolute(*kept).lexically_normal();
    directory_ = directory.string();
    std::error_code error;
    if (fs::exists(directory) && !fs::is_directory(directory))
        throw std::runtime_error("cannot make a Wine prefix in " + directory_ +
                                 ": it is not a directory");
    // Tested before the emptiness check below, which would refuse a prefix for its files.
    if (IsWinePrefix(directory)) {
        std::ifstream system(directory / "system.reg");
        std::string line;
        // Wine notes the prefix's kind in system.reg: "#arch=win64" is refused and shown as
        // "arch=win64". A file without such a line passes.
        while (std::getline(system, line))
            if (line.rfind("#arch=", 0) == 0 && line.rfind("#arch=win32", 0) != 0)
                throw std::runtime_error("the Wine prefix " + directory_ +
                                         " is not a 32-bit one (" + line.substr(1) +
                                         "), which KELVO.dll needs");
        return;
    }
    if (fs::exists(directory) && !IsEmptyDirectory(directory))
        throw std::runtime_error("cannot make a Wine prefix in " + directory_ +
                                 ": the directory is neither empty nor a Wine prefix");
    fs::create_directories(directory, error);
    if (error)
        throw std::runtime_error("cannot make a Wine prefix in " + directory_ + ": " +
                                 error.message());
    Make();
}

WinePrefix::~WinePrefix() {
    if (!temporary_) return;
    // The prefix's server and services go before their files do.
    EndItsProcesses();
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
}

// wineserver -k acts on the server of the WINEPREFIX in its environment, so other prefixes go on
// running. Nothing may escape from here, since the destructor and the constructor's catch block
// call it.
void WinePrefix::EndItsProcesses() const noexcept {
    try {
        RunToEnd(tools_.wineserver, {"-k"}, Environment(), kToolBound);
    } catch (...) {
        // Nothing more to end with.
    }
}

void WinePrefix::Make() const {
    const auto booted = RunToEnd(tools_.wine, {"wineboot", "-i"}, Environment(), kPrefixBound);
    // booted is empty when wineboot did not finish in time, and an empty optional differs from 0,
    // so that case lands here too. An exit code of 0 is not enough: the prefix's directories must
    // be there.
    if (booted != 0 || !IsWinePrefix(directory_))
        throw std::runtime_error(
            "cannot make a Wine prefix in " + directory_ + ": wineboot " +
            (booted ? "exited with " + std::to_string(*booted) : std::string("did not finish")));
    // Every path the tool hands over is on Z:, which a prefix maps to / unless changed.
    std::error_code error;
    // A missing link gives an empty path, which differs from "/" and is reported in the same way.
    if (fs::read_symlink(fs::path(directory_) / "dosdevices" / "z:", error) != "/")
        throw std::runtime_error("the Wine prefix " + directory_ +
                                 " does not map its drive Z: to /");
}

// /opt/x.dll becomes Z:\opt\x.dll. A relative x.dll would become Z:x.dll, which Windows reads
// against the drive's current directory.
std::string WinePrefix::WindowsPath(const std::string& absolutePath) {
    std::string path = "Z:" + absolutePath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::vector<std::string> WinePrefix::Environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> set = {"WINEPREFIX=" + directory_, "WINEARCH=win32"};
    // Quiet and headless unless the caller asks otherwise: no debug channels, and no offer to
    // install Mono or Gecko into a fresh prefix.
    if (std::getenv("WINEDEBUG") == nullptr) set.push_back("WINEDEBUG=-all");
    if (std::getenv("WINEDLLOVERRIDES") == nullptr)
        set.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    set.insert(set.end(), extra.begin(), extra.end());
    std::vector<std::string> environment;
    // Inherited entries that the tool sets itself are left out rather than followed by a second
    // one, as with a name that stood twice it would be up to the program which value counts.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        // The = is compared too, so an inherited WINE=1 is not taken for WINEPREFIX and stays.
        for (const std::string& own : set)
            if (own.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
        if (!replaced) environment.push_back(text);
    }
    environment.insert(environment.end(), set.begin(), set.end());
    return environment;
}

void WinePrefix::RegisterStandin(const std::string& standinDll) const {
    std::string text = "Windows Registry Editor Version 5.00\r\n";
    for (const char* name : kStandinClasses) {
        text +=
            "\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\";
        text += name;
        text += "]\r\n\"DllPath\"=" + RegString(WindowsPath(standinDll)) +
                "\r\n\"ActivationType\"=dword:00000000\r\n\"Threading\"=dword:00000000\r\n";
    }
    const fs::path file = fs::path(directory_) / "kelvo-standin-classes.reg";
    WriteUtf16File(file, text);
    const auto imported = RunToEnd(tools_.wine, {"reg", "import", WindowsPath(file.string())},
                                   Environment(), kToolBound);
    std::error_code ignored;
    // Deleted before the outcome is judged, so a failed import does not leave the file behind in a
    // kept prefix.
    fs::remove(file, ignored);
    if (imported != 0)
        throw std::runtime_error("cannot register the stand-in's classes in the Wine prefix " +
                                 directory_ + ": reg import " +
                                 (imported ? "exited with " + std::to_string(*imported)
                                           : std::string("did not finish")));
}

}  // namespace kelvo::tool

#endif
