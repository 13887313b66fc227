// The repository in a file that other connections share: a write lock held by another program
// past the bounded wait, a file that is no repository or a damaged one, and readers that do not
// wait for a writer. Every failure is the platform failure with the code and a text that names
// the file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "repository/deployment_requests.h"
#include "repository/repository.h"
#include "repository/repository_failure.h"
#include "runtime/trace.h"
#include "standin/control.h"
#include "support/package_builder.h"
#include "support/test_certificates.h"

namespace standin::repository {
namespace {

using kelvo::testing::PackageSpec;
using kelvo::testing::ScratchDirectory;

// Puts the repository on a SQLite file in a scratch directory and drives it into trouble from
// outside: a second connection holds the write lock, pages are overwritten, or a thread keeps a
// change open. The fixture sets the environment variable before it calls control::Reset, an order
// that each switch of file here keeps. Failing calls run through ThrownBy, which turns a
// PlatformFailure into plain data, so that one loop can check code and text for a whole table of
// cases.
constexpr char16_t kAppFullName[] = u"Contoso.App_1.0.0.0_neutral__tbz3402trp7yy";
constexpr char16_t kAppFamily[] = u"Contoso.App_tbz3402trp7yy";

// Another program's connection to the repository file.
class OtherConnection {
public:
    // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed open is recorded and
    // the test goes on.
    explicit OtherConnection(const std::string& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &database_), SQLITE_OK);
    }
    // Closing rolls back a transaction still open, so a test that stops early at an ASSERT gives
    // up its lock before TearDown runs.
    ~OtherConnection() { sqlite3_close(database_); }
    void Execute(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error != nullptr ? error : "");
        // SQLite allocated the text, so SQLite has to free it, after the message above was built
        // from it. On success the pointer is null, which sqlite3_free accepts.
        sqlite3_free(error);
    }

private:
    sqlite3* database_ = nullptr;
};

// What a call threw: the platform failure's code and text, or nothing.
struct Thrown {
    // Stays false when the call returned; code and text mean something only when it is true.
    bool any = false;
    HRESULT code = S_OK;
    std::string text;
};

// Catches PlatformFailure alone: an exception of another type goes through to GoogleTest and fails
// the test.
Thrown ThrownBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const PlatformFailure& failure) {
        return {true, failure.code(), failure.what()};
    }
    return {};
}

class RepositoryFile : public ::testing::Test {
protected:
    RepositoryFile() : file_(scratch_.File("standin.sqlite")) {}

    void SetUp() override { UseFile(file_); }
    void TearDown() override {
        // Tests change the wait to 200 or 5000, so it is set back here for whatever runs next in
        // the process.
        control::SetRepositoryBusyWait(10000);
        ::unsetenv("KELVO_STANDIN_REPOSITORY");
        control::Reset();
    }

    // The file, fresh, trusting the test root, which issued the builder's certificates.
    static void UseFile(const std::string& file) {
        ::setenv("KELVO_STANDIN_REPOSITORY", file.c_str(), 1);
        control::Reset();
        control::TrustCertificate(
            kelvo::testing::CertificateDer(*kelvo::testing::TestRootCertificate()));
    }
    // Closes the stand-in's connections to the file (its journal goes back into it).
    static void LeaveFile() {
        ::unsetenv("KELVO_STANDIN_REPOSITORY");
        control::Reset();
    }

    PackageLocation Location(const PackageSpec& description) {
        const std::string path = kelvo::testing::WritePackage(description, scratch_.path());
        return {u"file://" + Utf16(path), path};
    }

    // Must stay declared before file_, because the constructor asks it for file_'s path and
    // members are initialized in the order of declaration.
    ScratchDirectory scratch_;
    std::string file_;
};

TEST_F(RepositoryFile, AWriteLockHeldPastTheWaitFailsEveryChangeWithTheFileNamedAndNothingDone) {
    control::PackageSeed seed;
    seed.name = u"Contoso.App";
    seed.publisher = u"CN=Dave";
    seed.protocols = {u"contoso-app"};
    seed.registeredFor = {control::CurrentUser()};
    // The calls below find the package by the constant, so the seeded name has to match it
    // exactly.
    ASSERT_EQ(control::SeedPackage(seed), kAppFullName);
    PackageSpec other;
    other.name = "Contoso.Other";
    const PackageLocation otherFile = Location(other);
    const std::string user = CurrentUser();

    OtherConnection holder(file_);
    // BEGIN IMMEDIATE takes the write lock at once. The inserted row stays uncommitted until the
    // ROLLBACK, so readers have an unfinished write beside them that they must not see.
    holder.Execute("BEGIN IMMEDIATE; INSERT INTO provisioned VALUES (x'00')");
    control::SetRepositoryBusyWait(200);
    // Nothing runs while the table is built; each lambda is called in the loop, with the lock
    // still held. The lambdas drop what the calls return, so a change that answered with a failed
    // result instead of throwing would be caught by the ASSERT on any.
    const struct {
        const char* request;
        std::function<void()> call;
    } changes[] = {
        {"add", [&] { AddPackage(otherFile, {}, false, user); }},
        {"stage", [&] { StagePackage(otherFile, {}); }},
        {"register", [&] { RegisterByFullName(kAppFullName, {}, false, user); }},
        {"provision", [] { ProvisionFamily(kAppFamily, true); }},
        {"deprovision", [] { DeprovisionFamily(kAppFamily, true); }},
        {"remove", [&] { RemoveForUser(kAppFullName, user); }},
        {"remove for all users", [] { RemoveForAllUsers(kAppFullName, true); }},
        {"launch record",
         [] {
             RecordLaunch({u"contoso-app:x", kAppFullName, 1});
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.request);
        const Thrown thrown = ThrownBy(change.call);
        ASSERT_TRUE(thrown.any);
        EXPECT_EQ(thrown.code, kRepositoryLocked);
        EXPECT_NE(thrown.text.find(file_), std::string::npos) << thrown.text;
        EXPECT_NE(thrown.text.find("is locked"), std::string::npos) << thrown.text;
    }
    SCOPED_TRACE("readers do not wait for the lock");
    // The holder still has the lock here. The old state must show in full: the user is registered
    // although two removals were tried, and the family is not provisioned.
    EXPECT_EQ(RegisteredUsers(kAppFullName), std::vector<std::string>{user});
    EXPECT_TRUE(FindPackage(kAppFullName).has_value());
    EXPECT_FALSE(IsProvisioned(kAppFamily));

    holder.Execute("ROLLBACK");
    // The same requests succeed once the lock is gone, so the failed ones left nothing behind that
    // blocks them.
    EXPECT_TRUE(AddPackage(otherFile, {}, false, user).Succeeded());
    EXPECT_TRUE(ProvisionFamily(kAppFamily, true).Succeeded());
    EXPECT_TRUE(control::Launches().empty());
}

TEST_F(RepositoryFile, AFileThatIsNoRepositoryIsDamagedOrCannotBeOpenedFailsWithItsOwnText) {
    // A repository with enough packages to fill pages beyond the first, then damaged there.
    for (int i = 0; i < 200; ++i) {
        control::PackageSeed seed;
        seed.name = u"Contoso.Filler" + Utf16(std::to_string(i));
        seed.publisher = u"CN=Dave";
        seed.registeredFor = {control::kDefaultCurrentUser};
        control::SeedPackage(seed);
    }
    // The connections must be closed before the file is measured and damaged, so that its pages
    // are in the file itself and the next use reads them from there.
    LeaveFile();
    // The damage covers bytes 8192 to 32767 (2 * 4096, then 6 * 4096 more). A file above 32768
    // bytes makes sure it overwrites existing content and does not just lengthen the file.
    ASSERT_GT(std::filesystem::file_size(file_), 8 * 4096u);
    {
        // Opening with in and out keeps the contents, where out alone would empty the file. The
        // block ends the stream, which writes the bytes out before the file is read again.
        std::fstream damage(file_, std::ios::in | std::ios::out | std::ios::binary);
        // The first two pages stay intact, the SQLite header among them, so this case differs from
        // the text file, which has no such header.
        damage.seekp(2 * 4096);
        damage << std::string(6 * 4096, '\xA5');
    }
    const std::string text = scratch_.File("notes.txt");
    kelvo::testing::WriteFile(text, std::string(8192, 'x'));
    const std::string foreign = scratch_.File("accounts.sqlite");
    // The temporary connection closes at the end of the statement, so no other program has the
    // file open when the repository tries it.
    OtherConnection(foreign).Execute("CREATE TABLE accounts (id INTEGER, owner TEXT)");

    // SQLite creates a missing file but not a missing directory, so this open has to fail.
    const std::string nowhere = scratch_.File("missing/standin.sqlite");
    const struct {
        const char* what;
        std::string file;
        HRESULT code;
        std::string says;
    } cases[] = {
        {"damaged pages", file_, kRepositoryCorrupted,
         "The package repository " + file_ + " is corrupted"},
        {"a text file", text, kRepositoryCorrupted,
         "The file " + text + " is not a package repository"},
        {"another program's database", foreign, kRepositoryCorrupted,
         "The file " + foreign + " is not a package repository (it holds the table accounts"},
        {"a directory that is not there", nowhere, kRepositoryOpenFailed,
         "The package repository " + nowhere + " cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("KELVO_STANDIN_REPOSITORY", c.file.c_str(), 1);
        // Reset is inside the call as well, so a failure counts whether it comes there or at the
        // first read. UseFile would call Reset outside ThrownBy.
        const Thrown thrown = ThrownBy([] {
            control::Reset();
            PackagesOfUser(control::kDefaultCurrentUser);
        });
        ASSERT_TRUE(thrown.any);
        EXPECT_EQ(thrown.code, c.code);
        // Finding the text at position 0 means that the message starts with it; what follows, such
        // as the rest after the table name accounts, is left open.
        EXPECT_EQ(thrown.text.rfind(c.says, 0), 0u) << thrown.text;
    }
}

TEST_F(RepositoryFile, AReaderDoesNotWaitForAChangeInProgress) {
    // Bounds a failure: the writer commits only after the read has ended, so a reader that waited
    // for it without limit would hang the test.
    control::SetRepositoryBusyWait(5000);
    std::promise<void> changing;
    std::promise<void> readDone;
    std::future<void> read = readDone.get_future();
    std::thread writer([&] {
        Change change;
        SetElevated(false);
        // Signals only after the write, so the reader surely meets an uncommitted value.
        changing.set_value();
        read.wait();  // the change stays open until the reader has its answer
        change.Commit();
    });
    changing.get_future().wait();
    // True is the value from before the open change. ThrownBy also keeps a PlatformFailure from
    // skipping set_value and join, and destroying a thread not yet joined ends the process.
    const Thrown thrown = ThrownBy([] { EXPECT_TRUE(IsElevated()); });
    readDone.set_value();
    writer.join();
    EXPECT_FALSE(thrown.any) << thrown.text;
    EXPECT_FALSE(IsElevated());
}

}  // namespace
}  // namespace standin::repository
