// kelvo try's refusals that need no Wine: a file that is no 32-bit Windows program, no stand-in
// DLL, no Wine on PATH, and its command line. scripts/installers-check runs it under Wine.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "tool_test.h"

namespace kelvo::testing {
namespace {

// The headers a Windows loader reads first: MZ, the PE header's place, PE and the machine.
void WriteImage(const std::string& file, std::uint16_t machine) {
    std::string bytes(128, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = 64;
    bytes.replace(64, 4, std::string("PE\0\0", 4));
    bytes[68] = static_cast<char>(machine & 0xFF);
    bytes[69] = static_cast<char>(machine >> 8);
    std::ofstream(file, std::ios::binary) << bytes;
}

class ToolTryTest : public ToolTest {
protected:
    ToolTryTest() {
        WriteImage(installer_, 0x014C);
        WriteImage(standinDll_, 0x014C);
        WriteImage(Scratch().File("setup64.exe"), 0x8664);
        std::ofstream(Scratch().File("notes.exe")) << "not a program\n";
        std::filesystem::create_directories(emptyPath_);
    }

    const std::string installer_ = Scratch().File("setup.exe");
    const std::string standinDll_ = Scratch().File("kelvo-standin.dll");
    const std::string emptyPath_ = Scratch().File("no-wine-here");
};

struct Refusal {
    std::string what;
    std::vector<std::string> arguments;  // after "try"; $I the installer, $D the stand-in DLL
    bool withoutWine;                    // PATH holds no wine
    bool withoutDllVariable;             // KELVO_STANDIN_DLL unset
    std::string complaint;
};

const Refusal kRefusals[] = {
    {"a text file",
     {"--standin-dll", "$D", "--", "$S/notes.exe", "/S"},
     false,
     false,
     "notes.exe is not a Windows program: no MZ header"},
    {"no such installer",
     {"--standin-dll", "$D", "$S/absent.exe"},
     false,
     false,
     "absent.exe cannot be read"},
    {"a 64-bit program",
     {"--standin-dll", "$D", "$S/setup64.exe"},
     false,
     false,
     "is not a 32-bit x86 Windows program"},
    {"no stand-in DLL named", {"$I"}, false, true, "no Windows stand-in to register"},
    {"a stand-in DLL that is text",
     {"--standin-dll", "$S/notes.exe", "$I"},
     false,
     false,
     "the stand-in DLL"},
    // The installer's own arguments after -- are never the tool's, --help included.
    {"no Wine",
     {"--standin-dll", "$D", "--keep-prefix", "$S/prefix", "--", "$I", "--help"},
     true,
     false,
     "wine is not on PATH: install Wine"},
};

std::vector<std::string> Expanded(const std::vector<std::string>& words, const std::string& scratch,
                                  const std::string& installer, const std::string& dll) {
    std::vector<std::string> expanded{"try"};
    for (std::string word : words) {
        if (word == "$I") word = installer;
        if (word == "$D") word = dll;
        if (word.rfind("$S", 0) == 0) word = scratch + word.substr(2);
        expanded.push_back(word);
    }
    return expanded;
}

TEST_F(ToolTryTest, WhatCannotRunExits70WithAMessageInTextAndJson) {
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.what);
        for (const bool json : {false, true}) {
            ToolCall call;
            call.arguments = Expanded(refusal.arguments, Scratch().path(), installer_, standinDll_);
            if (json) call.arguments.insert(call.arguments.begin(), "--json");
            if (refusal.withoutWine) call.environment["PATH"] = emptyPath_;
            if (refusal.withoutDllVariable)
                call.environment["KELVO_STANDIN_DLL"] = std::nullopt;
            else
                call.environment["KELVO_STANDIN_DLL"] = Scratch().File("not-this.dll");
            const ToolRun run = Run(call);
            EXPECT_EQ(run.exitCode, 70);
            if (json) {
                EXPECT_EQ(run.err, "");
                const JsonValue error = JsonValue::Parse(run.out);
                EXPECT_EQ(error["error"].String(), "software");
                EXPECT_NE(error["message"].String().find(refusal.complaint), std::string::npos)
                    << run.out;
            } else {
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.err.rfind("kelvo: ", 0), 0u) << run.err;
                EXPECT_NE(run.err.find(refusal.complaint), std::string::npos) << run.err;
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(Scratch().File("prefix"))) << "no prefix without Wine";
}

TEST_F(ToolTryTest, TheDllVariableNamesTheStandinAndTheOptionWins) {
    ToolCall call;
    call.arguments = {"try", installer_};
    call.environment["PATH"] = emptyPath_;
    call.environment["KELVO_STANDIN_DLL"] = standinDll_;
    EXPECT_NE(Run(call).err.find("wine is not on PATH"), std::string::npos) << "found the DLL";
    call.arguments = {"try", "--standin-dll", Scratch().File("notes.exe"), installer_};
    EXPECT_NE(Run(call).err.find("the stand-in DLL"), std::string::npos);
}

TEST_F(ToolTryTest, ABadCommandLineExits64) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"try"}, "missing <installer>"},
        {{"try", "--timeout", "0", installer_}, "--timeout takes whole seconds"},
        {{"try", "--timeout=10m", installer_}, "not '10m'"},
        {{"try", "--timeout", "99999999999999999999", installer_}, "--timeout takes whole"},
        {{"try", "--keep", "p", installer_}, "unknown option --keep"},
        {{"try", installer_, "\xff"}, "an installer's argument is not valid UTF-8"},
    };
    for (const auto& [arguments, complaint] : cases) {
        SCOPED_TRACE(complaint);
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_NE(run.err.find(complaint), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace kelvo::testing
