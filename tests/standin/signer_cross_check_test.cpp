// The signer's packages as another signing tool sees them: osslsigncode (Debian's, installed by
// scripts/setup) verifies their signatures against the test root and finds their digests
// changed after tampering, and verifies their timestamps; a package it signs carries the
// digests ours computes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "standin/signable_package.h"
#include "support/package_builder.h"
#include "support/package_signer.h"
#include "support/test_certificates.h"

namespace kelvo::testing {
namespace {

constexpr const char* kPublisher = kSignablePublisher;

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

struct ToolRun {
    int status;
    std::string output;
};
// Scratch paths only, which hold no quote.
ToolRun RunTool(const std::string& arguments) {
    const std::string command = "osslsigncode " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, "cannot run " + command};
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class SignerCrossCheck : public ::testing::Test {
protected:
    void SetUp() override {
        if (RunTool("--version").status == 127)
            GTEST_SKIP() << "osslsigncode is not installed (scripts/setup installs it)";
        rootPem_ = scratch_.File("root.pem");
        WriteFile(rootPem_, CertificatePem(*TestRootCertificate()));
    }

    std::string WriteUnsigned(const std::string& name, const std::string& hashMethod) {
        const std::string path = scratch_.File(name);
        WriteArchive(path, SignableEntries(hashMethod));
        return path;
    }

    ToolRun Verify(const std::string& path) {
        return RunTool("verify -CAfile " + Quoted(rootPem_) + " -in " + Quoted(path));
    }

    ScratchDirectory scratch_;
    std::string rootPem_;
};

constexpr const char* kHashMethods[] = {
    "http://www.w3.org/2001/04/xmlenc#sha256",
    "http://www.w3.org/2001/04/xmldsig-more#sha384",
    "http://www.w3.org/2001/04/xmlenc#sha512",
};

// The digests a verification read from the signature, section by section ("Checking Data
// hashes:" ... "Current message digest    : <hex>").
std::vector<std::string> SignedDigests(const std::string& output) {
    std::vector<std::string> digests;
    std::string section;
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(at, end - at);
        at = end + 1;
        if (line.rfind("Checking ", 0) == 0) section = line;
        if (line.rfind("Current message digest", 0) == 0)
            digests.push_back(section + " " + line.substr(line.find(':') + 1));
    }
    return digests;
}

TEST_F(SignerCrossCheck, VerifiesOurSignatureForEachHashMethodAndChain) {
    for (const char* method : kHashMethods) {
        for (const SignerKind kind : {SignerKind::IssuedByRoot, SignerKind::IssuedByIntermediate}) {
            SCOPED_TRACE(std::string(method) +
                         (kind == SignerKind::IssuedByRoot ? "" : ", via the intermediate"));
            const std::string path = WriteUnsigned("app.msix", method);
            SignPackage(path, MakeSigningCertificate(kPublisher, kind));
            const ToolRun run = Verify(path);
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.output.find("MISMATCH"), std::string::npos) << run.output;
            EXPECT_EQ(SignedDigests(run.output).size(), 4u) << run.output;
        }
    }
}

// Our timestamps, in both forms, as osslsigncode reads them: it verifies the authority's
// signature over the signer's and judges an expired signer at their time, and refuses one made
// over other bytes.
TEST_F(SignerCrossCheck, VerifiesOurTimestampsAndJudgesTheSignerAtTheirTime) {
    const std::time_t lifetime = std::time(nullptr) - 3 * 365 * 24 * 60 * 60 / 2;
    const SigningCertificate expired = MakeSigningCertificate(kPublisher, SignerKind::Expired);
    for (const TimestampForm form :
         {TimestampForm::Rfc3161Token, TimestampForm::Countersignature}) {
        for (const bool overOtherBytes : {false, true}) {
            SCOPED_TRACE(
                std::string(form == TimestampForm::Rfc3161Token ? "token" : "countersignature") +
                (overOtherBytes ? " over other bytes" : ""));
            const std::string path = WriteUnsigned("app.msix", kHashMethods[0]);
            SigningOptions options;
            options.timestamp =
                TimestampSpec{form, MakeTimestampingCertificate(), lifetime, overOtherBytes};
            SignPackage(path, expired, options);
            const ToolRun run = RunTool("verify -CAfile " + Quoted(rootPem_) + " -TSA-CAfile " +
                                        Quoted(rootPem_) + " -in " + Quoted(path));
            EXPECT_EQ(run.status, overOtherBytes ? 1 : 0) << run.output;
            EXPECT_NE(
                run.output.find(overOtherBytes ? "Timestamp Server Signature verification: failed"
                                               : "Timestamp Server Signature verification: ok"),
                std::string::npos)
                << run.output;
        }
    }
}

// The same XML with two spaces for the line break after its declaration.
std::string Respaced(std::string xml) {
    return xml.replace(xml.find("?>\r\n"), 4, "?>  ");
}

TEST_F(SignerCrossCheck, FindsTheDigestThatAChangeAfterSigningBreaks) {
    const struct {
        const char* what;
        void (*change)(const std::string& path);
        const char* section;  // the one reported as changed
    } cases[] = {
        {"a stored payload block",
         [](const std::string& path) {
             ChangeStoredEntry(path, "stored.txt", [](std::string bytes) {
                 bytes[0] = 'S';
                 return bytes;
             });
         },
         "Data"},
        {"the content types",
         [](const std::string& path) { ChangeStoredEntry(path, "[Content_Types].xml", Respaced); },
         "Content Types"},
        {"the block map",
         [](const std::string& path) { ChangeStoredEntry(path, "AppxBlockMap.xml", Respaced); },
         "Block Map"},
        {"a directory record",
         [](const std::string& path) { ChangeDirectoryRecord(path, "stored.txt"); },
         "Central Directory"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.what);
        const std::string path = WriteUnsigned("app.msix", kHashMethods[0]);
        SignPackage(path, MakeSigningCertificate(kPublisher));
        example.change(path);
        const ToolRun run = Verify(path);
        EXPECT_NE(run.status, 0) << run.output;
        const std::string header = std::string("Checking ") + example.section + " hashes:";
        const std::size_t section = run.output.find(header);
        ASSERT_NE(section, std::string::npos) << run.output;
        const std::size_t next = run.output.find("Checking ", section + header.size());
        EXPECT_NE(run.output.substr(section, next - section).find("MISMATCH"), std::string::npos)
            << run.output;
    }
}

TEST_F(SignerCrossCheck, ItsSignatureOfAnUnsignedPackageHoldsTheDigestsOursDoes) {
    const SigningCertificate signer = MakeSigningCertificate(kPublisher);
    const std::string key = scratch_.File("key.pem");
    const std::string certificate = scratch_.File("certificate.pem");
    WriteFile(key, PrivateKeyPem(*signer.key));
    WriteFile(certificate, CertificatePem(*signer.certificate));
    for (const char* method : kHashMethods) {
        SCOPED_TRACE(method);
        const std::string ours = WriteUnsigned("ours.msix", method);
        const std::string theirs =
            scratch_.File(std::string("theirs-") + (method + std::strlen(method) - 6) + ".msix");
        ASSERT_EQ(ReadBytes(ours), ReadBytes(WriteUnsigned("unsigned.msix", method)));
        const ToolRun sign =
            RunTool("sign -certs " + Quoted(certificate) + " -key " + Quoted(key) + " -in " +
                    Quoted(scratch_.File("unsigned.msix")) + " -out " + Quoted(theirs));
        ASSERT_EQ(sign.status, 0) << sign.output;
        SignPackage(ours, signer);

        const ToolRun ourRun = Verify(ours);
        const ToolRun theirRun = Verify(theirs);
        EXPECT_EQ(theirRun.status, 0) << theirRun.output;
        const std::vector<std::string> digests = SignedDigests(ourRun.output);
        EXPECT_EQ(digests.size(), 4u) << ourRun.output;
        EXPECT_EQ(digests, SignedDigests(theirRun.output)) << ourRun.output << theirRun.output;
    }
}

}  // namespace
}  // namespace kelvo::testing
