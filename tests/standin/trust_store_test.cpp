// The stand-in's trust store: certificates trusted through the controls, kept in the repository,
// listed by subject, emptied by DistrustAll and by a reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/trace.h"
#include "standin/control.h"
#include "standin/signature_fixture.h"

namespace standin::control {
namespace {

using package_file::testing::Made;
using package_file::testing::MakeCertificate;

class TrustStoreTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static std::vector<std::string> Subjects() {
        std::vector<std::string> subjects;
        for (const std::u16string& subject : TrustedCertificates())
            subjects.push_back(Utf8(subject));
        return subjects;
    }
};

TEST_F(TrustStoreTest, OnlyBytesThatHoldOneCertificateAreTrusted) {
    const Made root = MakeCertificate({{{"O", "Kelvo"}, {"CN", "Kelvo Test Root"}},
                                       nullptr,
                                       -1,
                                       3650,
                                       true,
                                       std::nullopt,
                                       "keyCertSign"});
    struct Case {
        const char* what;
        std::string bytes;
        bool trusted;
    };
    const Case cases[] = {
        {"DER", root.der, true},
        {"PEM", root.pem, true},
        {"PEM after other text", "Kelvo Test Root\n" + root.pem, true},
        {"nothing", "", false},
        {"text", "not a certificate", false},
        {"DER cut short", root.der.substr(0, root.der.size() - 1), false},
        {"DER with bytes after it", root.der + "x", false},
        {"a private key", root.keyPem, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        DistrustAll();
        EXPECT_EQ(TrustCertificate(item.bytes), item.trusted);
        EXPECT_EQ(Subjects(), item.trusted ? std::vector<std::string>{"CN=Kelvo Test Root, O=Kelvo"}
                                           : std::vector<std::string>{});
    }
}

TEST_F(TrustStoreTest, TheStoreListsEachCertificateOnceInTheOrderTrustedUntilEmptied) {
    const Made first = MakeCertificate({{{"CN", "First"}}});
    const Made second = MakeCertificate({{{"C", "US"}, {"CN", "Second"}}});
    EXPECT_TRUE(TrustCertificate(second.pem));
    EXPECT_TRUE(TrustCertificate(first.der));
    EXPECT_TRUE(TrustCertificate(second.der)) << "the same certificate again, as DER";
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"CN=Second, C=US", "CN=First"}));

    DistrustAll();
    EXPECT_TRUE(Subjects().empty());
    EXPECT_TRUE(TrustCertificate(first.der));
    Reset();
    EXPECT_TRUE(Subjects().empty()) << "a reset empties the store";
}

}  // namespace
}  // namespace standin::control
