#include "support/windows/import_redirect.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "import_redirects.h"
#include "import_slots.h"

namespace kelvo::testing {
namespace {

// The functions of the patched module, from the symbol table its file carries: a C runtime
// allocation counts as a platform call of the library only when the library's own code makes
// it. Allocations of the C++ runtime linked into it (operator new, exceptions, threads) are
// the library's internals, as on other hosts, and go to the system's heap directly.
struct Function {
    std::uintptr_t start;
    bool libraryOwn;
};

// Guards ownCode, which the patched malloc may read on one thread while another thread adds the
// ranges of a module.
std::mutex functionsMutex;
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ownCode;  // [start, end) of own functions

bool IsLibraryOwnName(const std::string& name) {
    // Symbols carry one more leading underscore than their source or mangled names. "_ZN5kelvo"
    // begins a name in namespace kelvo (5 is the length of the name), the K marks const member
    // functions, and "_ZZ" begins entities local to a function, such as lambdas.
    static const char* const kPrefixes[] = {"_kelvo", "__ZN5kelvo", "__ZNK5kelvo", "__ZZN5kelvo",
                                            "__ZZNK5kelvo"};
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes), [&](const char* prefix) {
        return name.compare(0, std::strlen(prefix), prefix) == 0;
    });
}

// A read beyond the end gives 0, so a short file ends in one of the error returns of ReadOwnCode,
// such as the signature check.
std::uint32_t Read32(const std::vector<unsigned char>& bytes, std::size_t at) {
    return at + 4 > bytes.size() ? 0
                                 : bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                       static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
std::uint16_t Read16(const std::vector<unsigned char>& bytes, std::size_t at) {
    return at + 2 > bytes.size() ? 0 : static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::string ReadOwnCode(HMODULE module) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    // A path that does not fit is cut off and reported with the buffer's size as its length, hence
    // the second test.
    if (length == 0 || length == MAX_PATH) return "the module's file name is unknown";
    FILE* file = _wfopen(path, L"rb");
    if (file == nullptr) return "the module's file cannot be read";
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);

    const std::size_t header = Read32(bytes, 0x3C);
    if (Read32(bytes, header) != 0x00004550u) return "not a PE file";
    const std::size_t fileHeader = header + 4;
    const unsigned sections = Read16(bytes, fileHeader + 2);
    const std::size_t symbols = Read32(bytes, fileHeader + 8);
    const std::size_t symbolCount = Read32(bytes, fileHeader + 12);
    // The section table follows the 20-byte file header and the optional header, whose size stands
    // at offset 16 of the file header.
    const std::size_t sectionTable = fileHeader + 20 + Read16(bytes, fileHeader + 16);
    if (symbols == 0 || symbolCount == 0) return "the file carries no symbol table";
    // Symbol records take 18 bytes each and the string table starts right behind them: 10 records
    // at offset 1000 put it at 1180. The check below lets the loop index the records directly.
    const std::size_t strings = symbols + symbolCount * 18;
    if (strings > bytes.size()) return "the symbol table is cut short";

    const auto base = reinterpret_cast<std::uintptr_t>(module);
    std::vector<Function> functions;
    for (std::size_t i = 0; i < symbolCount; ++i) {
        const std::size_t at = symbols + i * 18;
        const auto section = static_cast<std::int16_t>(Read16(bytes, at + 12));
        const std::uint16_t type = Read16(bytes, at + 14);
        const unsigned aux = bytes[at + 17];
        // Section numbers count from 1; zero and negative ones mark symbols that lie in no
        // section. Type 0x20 is a function.
        if (section > 0 && section <= static_cast<int>(sections) && type == 0x20) {
            std::string name;
            // Four zero bytes mean a long name, given as an offset into the string table.
            // Otherwise the name stands in the record itself, without a terminating zero when it
            // fills all 8 bytes.
            if (Read32(bytes, at) == 0) {
                for (std::size_t c = strings + Read32(bytes, at + 4); c < bytes.size() && bytes[c];
                     ++c)
                    name.push_back(static_cast<char>(bytes[c]));
            } else {
                for (std::size_t c = 0; c < 8 && bytes[at + c]; ++c)
                    name.push_back(static_cast<char>(bytes[at + c]));
            }
            // Section headers take 40 bytes, with the section's address at offset 12. A section at
            // 0x1000 and a symbol value of 0x230 give base + 0x1230.
            const std::uint32_t sectionAddress =
                Read32(bytes, sectionTable + (static_cast<std::size_t>(section) - 1) * 40 + 12);
            functions.push_back(
                {base + sectionAddress + Read32(bytes, at + 8), IsLibraryOwnName(name)});
        }
        // Auxiliary records follow their symbol and count as table entries; read as symbols they
        // would give nonsense.
        i += aux;
    }
    if (functions.empty()) return "the symbol table names no function";
    // The records used here give no sizes, so a function ends where the next one starts. That is
    // why functions that are not the library's own are collected too.
    std::sort(functions.begin(), functions.end(),
              [](const Function& a, const Function& b) { return a.start < b.start; });
    std::lock_guard lock(functionsMutex);
    for (std::size_t i = 0; i + 1 < functions.size(); ++i)
        if (functions[i].libraryOwn)
            ownCode.emplace_back(functions[i].start, functions[i + 1].start);
    if (ownCode.empty()) return "the symbol table names none of the library's functions";
    return {};
}

bool IsLibraryOwnCode(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::lock_guard lock(functionsMutex);
    return std::any_of(ownCode.begin(), ownCode.end(),
                       [at](const auto& range) { return at >= range.first && at < range.second; });
}

void* __cdecl RedirectedMalloc(std::size_t bytes) {
    // The return address lies in the function that called malloc. For an allocation through
    // operator new that is operator new itself, which has none of the library's prefixes and so
    // gets the system's heap.
    if (IsLibraryOwnCode(__builtin_return_address(0))) return StandinCrtMalloc(bytes);
    return std::malloc(bytes);
}

void* RedirectFor(const char* name) {
    // malloc is answered here because it needs the check of its caller.
    if (std::strcmp(name, "malloc") == 0) return reinterpret_cast<void*>(&RedirectedMalloc);
    return StandinRedirectFor(name);
}

}  // namespace

std::string RedirectImportsToStandin(void* handle) {
    const auto module = static_cast<HMODULE>(handle);
    if (module == nullptr) return "no module";
    if (std::string why = ReadOwnCode(module); !why.empty()) return why;
    const int patched = standin::windows::PatchImports(module, RedirectFor);
    if (patched < 0) return "an import slot cannot be made writable";
    return patched > 0 ? std::string() : "none of the module's imports is the stand-in's to answer";
}

}  // namespace kelvo::testing
