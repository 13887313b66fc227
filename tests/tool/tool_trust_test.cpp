// The trust store from the shell: `kelvo standin trust` keeps a certificate in the repository for
// every later command, until `--clear` or `standin reset`; KELVO_STANDIN_TRUST trusts files
// besides it for the one process. A signed package installs once its signer is trusted.
#include <string>
#include <vector>

#include "standin/signature_fixture.h"
#include "tool_test.h"

namespace kelvo::testing {
namespace {

using standin::package_file::testing::Made;
using standin::package_file::testing::MakeCertificate;
using standin::package_file::testing::ReadBytes;
using standin::package_file::testing::SignableEntries;
using standin::package_file::testing::SignWithOsslsigncode;

// The subject as the tool prints it, with the parts in the opposite order to the one in which the
// constructor below gives them: O then CN there, CN then O here.
constexpr char kRootSubject[] = "CN=Kelvo Test Root, O=Kelvo";
// This is CERT_E_UNTRUSTEDROOT: the chain ends in a root that is not trusted.
constexpr char kUntrustedRoot[] = "0x800B0109";

class ToolTrustTest : public ToolTest {
protected:
    // The leaf is made from a pointer to the root, so root_ has to be declared before leaf_:
    // members are initialised in the order of their declaration.
    ToolTrustTest()
        : root_(MakeCertificate({{{"O", "Kelvo"}, {"CN", "Kelvo Test Root"}},
                                 nullptr,
                                 -1,
                                 3650,
                                 true,
                                 std::nullopt,
                                 "keyCertSign"})),
          leaf_(MakeCertificate({{{"C", "US"}, {"CN", "Fabrikam"}}, &root_})) {
        // The same root is written as DER and as PEM, so that a test can trust it from either
        // form.
        WriteFile(RootDer(), root_.der);
        WriteFile(Scratch().File("root.pem"), root_.pem);
        PackageSpec description;
        description.name = "Fabrikam.Signed";
        // Has to name the leaf's subject, since a package's publisher must match its signer. The
        // leaf is given C and then CN, which reads CN first here.
        description.publisher = "CN=Fabrikam, C=US";
        WriteArchive(Scratch().File("unsigned.msix"), SignableEntries(ManifestXml(description)));
        // An ASSERT cannot be used in a constructor, as it returns from the function. A failed
        // signing is therefore only recorded, together with the signing program's output, and the
        // tests go on without a usable package.
        EXPECT_EQ(SignWithOsslsigncode(Scratch().File("unsigned.msix"), SignedPackage(), leaf_,
                                       {&root_}, Scratch().path()),
                  0)
            << ReadBytes(Scratch().File("osslsigncode.txt"));
    }

    std::string RootDer() const { return Scratch().File("root.cer"); }
    std::string SignedPackage() const { return Scratch().File("signed.msix"); }
    // Lists the store in a fresh run, so it shows what was kept. Certificates named by
    // KELVO_STANDIN_TRUST, which Run() sets by default, do not count here.
    std::vector<std::string> Trusted() {
        return RunJson({"standin", "trust", "--list"})["trusted"].Strings();
    }

private:
    Made root_;
    Made leaf_;
};

TEST_F(ToolTrustTest, ACertificateTrustedFromTheShellHoldsForLaterCommandsUntilClearedOrReset) {
    int exitCode = -1;
    // By default Run() trusts the sample's certificate and the fixture's own test root. Neither
    // issued this signer, so the package is refused at first.
    EXPECT_EQ(RunJson({"install", SignedPackage()}, &exitCode)["errorCode"].String(),
              kUntrustedRoot);
    EXPECT_EQ(exitCode, 1);

    EXPECT_EQ(RunJson({"standin", "trust", RootDer()})["trusted"].Strings(),
              std::vector<std::string>{kRootSubject});
    EXPECT_EQ(Trusted(), std::vector<std::string>{kRootSubject}) << "kept for the next command";
    const ToolRun installed = Run({"install", SignedPackage()});
    EXPECT_EQ(installed.exitCode, 0) << installed.out;

    // Emptying the store first makes sure that the single entry after the next command comes from
    // the PEM file and not from the DER file trusted before.
    EXPECT_TRUE(RunJson({"standin", "trust", "--clear"})["trusted"].Strings().empty());
    EXPECT_TRUE(Trusted().empty());
    EXPECT_EQ(RunJson({"standin", "trust", Scratch().File("root.pem")})["trusted"].Strings(),
              std::vector<std::string>{kRootSubject})
        << "PEM too";
    // The PEM root is still in the store at this point, which gives the reset something to remove.
    ASSERT_EQ(Run({"standin", "reset"}).exitCode, 0);
    EXPECT_TRUE(Trusted().empty());

    // The nullopt keeps Run() from filling in its default variable. Otherwise the listing would go
    // on with the files that the variable names and would not be this one line.
    const ToolRun listed =
        Run(ToolCall{{"standin", "trust", "--list"}, {{"KELVO_STANDIN_TRUST", std::nullopt}}, {}});
    EXPECT_EQ(listed.out, "0 certificate(s) trusted in " + Repository() + "\n");
}

TEST_F(ToolTrustTest, AFileThatHoldsNoCertificateIsAUsageErrorAndTrustsNothing) {
    WriteFile(Scratch().File("notes.txt"), "not a certificate");
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    // The first three cases concern the file: readable but no certificate, absent, and a
    // directory, which gets the same message as an absent file. The others misuse the command
    // line, the last one by giving --list to a different command.
    const Case cases[] = {
        {{"standin", "trust", Scratch().File("notes.txt")},
         "the file " + Scratch().File("notes.txt") + " holds no certificate (DER or PEM)"},
        {{"standin", "trust", Scratch().File("missing.cer")},
         "the certificate file " + Scratch().File("missing.cer") + " cannot be read"},
        {{"standin", "trust", Scratch().path()},
         "the certificate file " + Scratch().path() + " cannot be read"},
        {{"standin", "trust"}, "usage: kelvo standin trust"},
        {{"standin", "trust", "--list", RootDer()}, "usage: kelvo standin trust"},
        {{"standin", "users", "--list"}, "--list and --clear belong to 'kelvo standin trust'"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.words.back());
        const ToolRun run = Run(item.words);
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_NE(run.err.find(item.message), std::string::npos) << run.err;
    }
    // One look after all the cases is enough, because a certificate stored by any of them would
    // still be listed.
    EXPECT_TRUE(Trusted().empty());
}

TEST_F(ToolTrustTest, TheEnvironmentsCertificateFilesAreTrustedBesidesTheStoreAndListed) {
    const std::string missing = Scratch().File("missing.cer");
    // The call's own variable takes the place of the default that Run() would set, so this root is
    // the only certificate trusted in the run.
    const ToolRun installed =
        Run(ToolCall{{"install", SignedPackage()}, {{"KELVO_STANDIN_TRUST", RootDer()}}, {}});
    EXPECT_EQ(installed.exitCode, 0) << installed.out;
    EXPECT_TRUE(Trusted().empty()) << "the variable adds nothing to the store";

    // Entries are separated by colons. A file that cannot be read is still counted and listed,
    // with its effect spelled out, so listing works where installing would be refused.
    const ToolRun listed = Run(ToolCall{
        {"standin", "trust", "--list"}, {{"KELVO_STANDIN_TRUST", RootDer() + ":" + missing}}, {}});
    EXPECT_EQ(listed.out, "0 certificate(s) trusted in " + Repository() +
                              "\n2 certificate file(s) named by KELVO_STANDIN_TRUST\n  " +
                              RootDer() + "  " + kRootSubject + "\n  " + missing +
                              "  (cannot be read: every signed package is refused)\n");
    // A mistyped file refuses the signed package, naming the file, though another entry trusts it.
    const ToolRun refused = Run(ToolCall{{"--json", "install", SignedPackage()},
                                         {{"KELVO_STANDIN_TRUST", missing + ":" + RootDer()}},
                                         {}});
    EXPECT_EQ(refused.exitCode, 1);
    const JsonValue answer = JsonValue::Parse(refused.out);
    // The unreadable entry comes first and the good root second, yet the second does not rescue
    // the install. 0x80070002 is the Windows code for a file that was not found.
    EXPECT_EQ(answer["errorText"].String(),
              "error 0x80070002: KELVO_STANDIN_TRUST names the certificate file " + missing +
                  ", which cannot be read.");
}

}  // namespace
}  // namespace kelvo::testing
