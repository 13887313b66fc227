/*
 * Keeps the played machine's settings as text in the repository's settings table and converts
 * between that text and MachineSettings. SetMachine writes the whole set in one transaction, and
 * Machine reads it back in one. The checks behind IsValidMachine also run on what Machine has
 * read, so a missing or unusable value is replaced by its default before a caller sees it.
 */
#include "repository/machine.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "identity/name_composition.h"
#include "package_file/identity_text.h"
#include "repository/transaction.h"
#include "runtime/trace.h"

namespace standin::repository {
namespace {

// Keys of the settings rows. After a key is renamed, a value stored under the old one is no longer
// found, and the default takes its place.
constexpr char kArchitecture[] = "machine_architecture";
constexpr char kLanguages[] = "machine_languages";
constexpr char kOsVersion[] = "machine_os_version";
constexpr char kDeviceFamily[] = "machine_device_family";

// Neutral is not accepted: RunsAs gives a neutral package the machine's architecture, so that has
// to be a concrete one.
bool IsMachineArchitecture(std::uint32_t architecture) {
    return architecture == PROCESSOR_ARCHITECTURE_INTEL ||
           architecture == PROCESSOR_ARCHITECTURE_ARM ||
           architecture == PROCESSOR_ARCHITECTURE_AMD64 ||
           architecture == PROCESSOR_ARCHITECTURE_ARM64;
}

// Plain ASCII ranges, so the answer does not depend on the locale and bytes above 127 are refused.
bool IsAlphanumeric(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A BCP-47 tag as far as the stand-in needs one: subtags of 1 to 8 letters or digits joined by
// '-', the first of 2 to 8 letters.
bool IsLanguageTag(std::string_view tag) {
    if (tag.empty() || tag.size() > 85) return false;
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        // The last subtag has no '-' after it; min turns npos into the end of the tag.
        const std::size_t end = std::min(tag.find('-', start), tag.size());
        const std::string_view subtag = tag.substr(start, end - start);
        // An empty subtag refuses "en--US" and also "en-", where the last subtag starts at the end
        // of the text.
        if (subtag.empty() || subtag.size() > 8) return false;
        // Digits are refused in the first subtag only: "es-419" passes, "419" does not.
        for (const char c : subtag)
            if (!IsAlphanumeric(c) || (first && c >= '0' && c <= '9')) return false;
        if (first && subtag.size() < 2) return false;
        if (end == tag.size()) return true;
        start = end + 1;
    }
}

// "Windows.Desktop": letters, digits and dots, as the platform's family names are written.
bool IsDeviceFamily(std::string_view family) {
    if (family.empty() || family.size() > 64) return false;
    for (const char c : family)
        if (!IsAlphanumeric(c) && c != '.') return false;
    return true;
}

// Needs no escaping, because a tag that IsLanguageTag accepts cannot contain a comma.
std::string JoinedLanguages(const std::vector<std::string>& languages) {
    std::string joined;
    for (const std::string& language : languages) joined += (joined.empty() ? "" : ",") + language;
    return joined;
}

std::vector<std::string> SplitLanguages(std::string_view joined) {
    std::vector<std::string> languages;
    // With <=, text that is empty or ends in a comma yields an empty last entry, which
    // AreLanguages then refuses. "en-US,de" gives 0 to 5, then 6 to 8, and stops at start 9.
    for (std::size_t start = 0; start <= joined.size();) {
        const std::size_t end = std::min(joined.find(',', start), joined.size());
        languages.emplace_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return languages;
}

// No value means that there is no row for the key, which differs from a row holding empty text.
std::optional<std::string> Setting(Connection& database, const char* key) {
    auto query = database.Prepare("SELECT value FROM settings WHERE key = ?");
    query.Bind(1, std::string_view(key));
    if (!query.Step()) return std::nullopt;
    return query.Utf8Text(0);
}

void Store(Connection& database, const char* key, const std::string& value) {
    database.Prepare("INSERT OR REPLACE INTO settings VALUES (?, ?)")
        .Bind(1, std::string_view(key))
        .Bind(2, std::string_view(value))
        .Run();
}

bool AreLanguages(const std::vector<std::string>& languages) {
    if (languages.empty()) return false;
    for (const std::string& language : languages)
        if (!IsLanguageTag(language)) return false;
    return true;
}

bool IsOsVersion(std::uint64_t version) {
    return (version >> 48) != 0;
}

}  // namespace

bool IsValidMachine(const control::MachineSettings& machine) {
    return IsMachineArchitecture(machine.architecture) && AreLanguages(machine.languages) &&
           IsOsVersion(machine.osVersion) && IsDeviceFamily(machine.deviceFamily);
}

// A setting that does not read back as a valid one (the file was edited) counts as unset.
control::MachineSettings Machine() {
    Transaction transaction(Access::Read);
    Connection& database = transaction.Database();
    // Starts out with the defaults, so a missing row or text that does not parse leaves the
    // default in place.
    control::MachineSettings machine;
    const control::MachineSettings defaults;
    if (const auto text = Setting(database, kArchitecture))
        if (const auto code = package_file::ParseArchitecture(*text)) machine.architecture = *code;
    if (const auto text = Setting(database, kLanguages)) machine.languages = SplitLanguages(*text);
    if (const auto text = Setting(database, kOsVersion))
        if (const auto version = package_file::ParseVersion(*text)) machine.osVersion = *version;
    if (const auto text = Setting(database, kDeviceFamily)) machine.deviceFamily = *text;
    transaction.Commit();
    // Each setting falls back on its own, so one bad value does not discard the others. The
    // language list counts as one setting: a single bad tag replaces the whole list.
    if (!IsMachineArchitecture(machine.architecture)) machine.architecture = defaults.architecture;
    if (!AreLanguages(machine.languages)) machine.languages = defaults.languages;
    if (!IsOsVersion(machine.osVersion)) machine.osVersion = defaults.osVersion;
    if (!IsDeviceFamily(machine.deviceFamily)) machine.deviceFamily = defaults.deviceFamily;
    return machine;
}

void SetMachine(const control::MachineSettings& machine) {
    Transaction transaction(Access::Write);
    Connection& database = transaction.Database();
    // The name is used without a check, which relies on the caller having passed IsValidMachine.
    // It is stored as text that Machine parses back.
    Store(database, kArchitecture, Utf8(*identity::ArchitectureName(machine.architecture)));
    Store(database, kLanguages, JoinedLanguages(machine.languages));
    Store(database, kOsVersion, Utf8(identity::FormatVersion(machine.osVersion)));
    Store(database, kDeviceFamily, machine.deviceFamily);
    transaction.Commit();
}

}  // namespace standin::repository
