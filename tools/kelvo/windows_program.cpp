/*
 * Reads just enough of a file to tell whether it is a 32-bit x86 Windows image, following the DOS
 * header to the PE header and its machine field, and raises an error naming the file at the first
 * test that fails.
 */
#ifndef _WIN32

#include "windows_program.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace kelvo::tool {
namespace {

constexpr std::uint16_t kMachineI386 = 0x014C;

// Takes the bytes from the last to the first, so 4C 01 gives 0x014C. The result holds at most four
// bytes.
std::uint32_t LittleEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

void CheckWindowsX86Image(const std::string& file, const std::string& what) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(what + " " + file + " cannot be read");
    const auto notWindows = [&](const std::string& why) {
        return std::runtime_error(what + " " + file + " is not a Windows program: " + why);
    };
    // The DOS header names where the PE header is; the PE header names the machine.
    std::array<unsigned char, 64> dos{};
    if (!in.read(reinterpret_cast<char*>(dos.data()), dos.size()) || dos[0] != 'M' || dos[1] != 'Z')
        throw notWindows("no MZ header");
    const std::uint32_t peOffset = LittleEndian(&dos[0x3C], 4);
    std::array<unsigned char, 6> pe{};
    // A file that ends before these six bytes fails the read and is reported like one with a wrong
    // signature.
    if (!in.seekg(peOffset) || !in.read(reinterpret_cast<char*>(pe.data()), pe.size()) ||
        pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
        throw notWindows("no PE header");
    if (LittleEndian(&pe[4], 2) != kMachineI386)
        throw std::runtime_error(what + " " + file +
                                 " is not a 32-bit x86 Windows program, which KELVO.dll needs");
}

}  // namespace kelvo::tool

#endif
