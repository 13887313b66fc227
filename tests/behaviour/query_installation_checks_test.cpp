// The three installation checks at the platform boundary: what reaches the package manager, the
// answers for the caller, another user and a family, and that a failure leaves installed at 0.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "standin/collection_controls.h"
#include "support/platform_test.h"
#include "support/wine.h"

namespace kelvo::testing {
namespace {

using standin::control::CallsOf;
using standin::control::kDefaultCurrentUser;
using standin::control::kDefaultOtherUser;

// Picks the query that Ask sends; NameFor supplies the matching kind of name, which is a family
// name for Family and a full name for the other two.
enum class Check { Current, Any, Family };

const char* NameOf(Check check) {
    switch (check) {
        case Check::Current:
            return "current user";
        case Check::Any:
            return "any user";
        case Check::Family:
            return "family";
    }
    // Reached only by a value outside the three enumerators, since every case above returns.
    return "?";
}

class InstallationCheckTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Plans are cleared here as well as in TearDown, so a collection plan made before this
        // test cannot shape its walks.
        standin::control::ClearCollectionPlans();
    }
    void TearDown() override {
        FreeText(errorText);
        standin::control::ClearCollectionPlans();
        PlatformTest::TearDown();
    }

    // The version packs four 16-bit fields with the major number on top, so the default
    // 0x0001000000000000 stands for 1.0.0.0. An empty users vector describes a package that is
    // registered for nobody.
    static standin::control::PackageSeed Seed(std::vector<std::string> users,
                                              std::uint64_t version = 0x0001000000000000ull) {
        standin::control::PackageSeed seed;
        seed.name = u"Contoso.Notes";
        seed.publisher = u"CN=Contoso";
        seed.version = version;
        seed.registeredFor = std::move(users);
        return seed;
    }

    // The family of the packages that Seed() describes.
    static std::u16string Family() {
        kelvoChar family[65] = {};
        std::uint32_t length = 65;
        // No version goes into a family name, so packages seeded with different versions share
        // this family. Name and publisher have to stay equal to those in Seed, or the family
        // checks would ask about another family.
        EXPECT_EQ(kelvoGetPackageFamilyName(u"Contoso.Notes", u"neutral", u"CN=Contoso", nullptr,
                                            family, &length),
                  KELVO_SUCCESS);
        return family;
    }

    // Runs the check with `installed` preset to `preset`, as a caller may have left it.
    kelvoResult Ask(Check check, const kelvoChar* name, std::uint8_t preset = 0) {
        FreeText(errorText);
        // Marks the code before the call, so that a value left over from an earlier query cannot
        // pass for the one this call wrote.
        errorCode = 0xFFFFFFFF;
        installed = preset;
        switch (check) {
            case Check::Current:
                return kelvoIsPackageInstalledForCurrentUser(name, &installed, &errorCode,
                                                             &errorText);
            case Check::Any:
                return kelvoIsPackageInstalledForAnyUser(name, &installed, &errorCode, &errorText);
            case Check::Family:
                return kelvoIsPackageWithFamilyNameInstalledForCurrentUser(name, &installed,
                                                                           &errorCode, &errorText);
        }
        // Reached only by a value outside the three enumerators; it reports failure without having
        // asked anything.
        return KELVO_FAILURE;
    }

    // The installed answer of a check that must succeed.
    std::uint8_t Answer(Check check, const std::u16string& name) {
        EXPECT_EQ(Ask(check, name.c_str(), 0xAA), KELVO_SUCCESS) << NameOf(check) << U8(errorText);
        EXPECT_EQ(errorCode, kNoError);
        EXPECT_EQ(errorText, nullptr);
        return installed;
    }

    // The name of a check's query: the full name for the two full-name checks.
    std::u16string NameFor(Check check, const std::u16string& fullName) {
        return check == Check::Family ? Family() : fullName;
    }

    std::uint8_t installed = 0;
    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
};

TEST_F(InstallationCheckTest, EachCheckAsksItsOwnQueryWithTheNameAndTheCallingUser) {
    // The skip has to stand before the table of cases, because building the last row already calls
    // Family().
    KELVO_SKIP_UNDER_WINE(
        "counts CoInitialize calls, which are the host's own; the family name also needs "
        "PackageFamilyNameFromId, which Wine 8's kernel32 lacks");
    // No package is seeded under this name, so each check answers 0; the test is about the calls
    // made on the way to that answer.
    const std::u16string fullName = u"Contoso.Notes_1.0.0.0_neutral__8wekyb3d8bbwe";
    struct Case {
        Check check;
        std::u16string name;
        std::string operation;
        std::vector<std::string> arguments;
    } cases[] = {
        {Check::Current,
         fullName,
         "IPackageManager.FindPackageByUserSecurityIdPackageFullName",
         {"", U8(fullName.c_str())}},
        {Check::Any,
         fullName,
         "IPackageManager.FindPackageByPackageFullName",
         {U8(fullName.c_str())}},
        {Check::Family,
         Family(),
         "IPackageManager.FindPackagesByUserSecurityIdPackageFamilyName",
         {"", U8(Family().c_str())}},
    };
    for (const Case& c : cases) {
        // Clears the calls of the previous case, so the counts of one below belong to a single
        // check.
        standin::control::ClearCalls();
        EXPECT_EQ(Answer(c.check, c.name), 0) << NameOf(c.check);
        const auto calls = CallsOf(c.operation);
        // Fatal, because the next line indexes the first call.
        ASSERT_EQ(calls.size(), 1u) << NameOf(c.check);
        EXPECT_EQ(calls[0].arguments, c.arguments);
        // Every query initialises COM once on the calling thread, whichever check it is.
        ASSERT_EQ(CallsOf("CoInitialize").size(), 1u);
        EXPECT_EQ(CallsOf("CoInitialize")[0].arguments, std::vector<std::string>{"null"});
    }
    ExpectNothingLeftBehind();
}

TEST_F(InstallationCheckTest, PackageOfTheCallerIsInstalledForEveryCheck) {
    KELVO_SKIP_UNDER_WINE(
        "the family name needs PackageFamilyNameFromId, which Wine 8's kernel32 lacks");
    const std::u16string fullName = standin::control::SeedPackage(Seed({kDefaultCurrentUser}));
    // One registration for the caller satisfies all three queries, although they go through three
    // different finds of the package manager.
    for (const Check check : {Check::Current, Check::Any, Check::Family})
        EXPECT_EQ(Answer(check, NameFor(check, fullName)), 1) << NameOf(check);
    ExpectNothingLeftBehind();
}

TEST_F(InstallationCheckTest, PackageOfAnotherUserIsInstalledOnlyForAnyUser) {
    KELVO_SKIP_UNDER_WINE(
        "the family name needs PackageFamilyNameFromId, which Wine 8's kernel32 lacks");
    // Registered for the other user alone, so the package exists and has a user, but not the one
    // who asks.
    const std::u16string fullName = standin::control::SeedPackage(Seed({kDefaultOtherUser}));

    EXPECT_EQ(Answer(Check::Any, fullName), 1);
    EXPECT_EQ(Answer(Check::Current, fullName), 0);
    EXPECT_EQ(Answer(Check::Family, Family()), 0);
    ExpectNothingLeftBehind();
}

TEST_F(InstallationCheckTest, PackageOnTheMachineForNoUserIsNotInstalled) {
    KELVO_SKIP_UNDER_WINE(
        "the family name needs PackageFamilyNameFromId, which Wine 8's kernel32 lacks");
    // An empty user list separates being on the machine from being installed: even the any-user
    // check has to answer 0.
    const std::u16string fullName = standin::control::SeedPackage(Seed({}));
    for (const Check check : {Check::Current, Check::Any, Check::Family})
        EXPECT_EQ(Answer(check, NameFor(check, fullName)), 0) << NameOf(check);
}

TEST_F(InstallationCheckTest, FamilyWithTwoInstalledPackagesIsInstalledAfterOneFullWalk) {
    KELVO_SKIP_UNDER_WINE(
        "the family name needs PackageFamilyNameFromId, which Wine 8's kernel32 lacks");
    standin::control::SeedPackage(Seed({kDefaultCurrentUser}, 0x0001000000000000ull));
    standin::control::SeedPackage(Seed({kDefaultCurrentUser}, 0x0002000000000000ull));

    EXPECT_EQ(Answer(Check::Family, Family()), 1);
    EXPECT_EQ(CallsOf("IIterable.First").size(), 1u);
    // The first element would already settle the answer, yet the walk reads both elements and
    // moves twice, the second move running off the end. A failure late in the walk is therefore
    // still met, as the "last move" fault in the failure test expects.
    EXPECT_EQ(CallsOf("IIterator.get_Current").size(), 2u);
    EXPECT_EQ(CallsOf("IIterator.MoveNext").size(), 2u);
    // The elements are fetched one at a time, not in a block.
    EXPECT_TRUE(CallsOf("IIterator.GetMany").empty());
    ExpectNothingLeftBehind();
}

TEST_F(InstallationCheckTest, EmptyNameIsLeftToThePlatform) {
    KELVO_SKIP_UNDER_WINE("counts WindowsCreateString calls, which are the host's own");
    for (const Check check : {Check::Current, Check::Any, Check::Family}) {
        standin::control::ClearCalls();
        // The name is not turned away beforehand: the query runs, succeeds and finds nothing.
        EXPECT_EQ(Answer(check, u""), 0) << NameOf(check);
        const auto strings = CallsOf("WindowsCreateString");
        ASSERT_FALSE(strings.empty());
        // The first string that a check creates is the name it was given, which shows that the
        // name reaches the platform unchanged.
        EXPECT_EQ(strings[0].arguments, std::vector<std::string>{""}) << NameOf(check);
    }
    ExpectNothingLeftBehind();
}

// Each fault is met by every check it applies to, with installed preset to 1 by the caller.
struct Fault {
    std::string what;
    // A fault in one query's find or walk lists just the check that makes that call; the name
    // string and the activation are common to all three.
    std::vector<Check> checks;
    // Run by the test after it has reset and seeded the platform, not when the table is built.
    std::function<void()> plan;
    std::uint32_t code;
    std::string text;
};

TEST_F(InstallationCheckTest, PlatformFailureIsReportedAndLeavesInstalledAtZero) {
    KELVO_SKIP_UNDER_WINE(
        "fails WindowsCreateString, which is the host's own; Wine 8 also keeps no error "
        "information and lacks PackageFamilyNameFromId");
    using standin::control::CollectionPlan;
    using standin::control::FailCall;
    // Steps are counted along the walk: First is 1, get_HasCurrent is 2, and each element adds a
    // get_Current and a MoveNext. With the single seeded package, step 3 reads the element and
    // step 4 is the move past it.
    const auto failingStep = [](int step) {
        CollectionPlan plan;
        plan.failAtStep = step;
        plan.error = static_cast<HRESULT>(0x80070015);
        plan.message = u"The device is not ready.";
        standin::control::PlanCollection("FindPackagesByUserSecurityIdPackageFamilyName", plan);
    };
    // Ordered roughly as a query runs: name, activation, find, walk. The walk faults capture
    // failingStep by reference, which holds because the table does not outlive this test.
    const std::vector<Fault> faults = {
        {"name string",
         {Check::Current, Check::Any, Check::Family},
         [] { FailCall("WindowsCreateString", 1, E_OUTOFMEMORY, u""); },
         0x8007000E,
         "Not enough memory resources are available to complete this operation."},
        {"activation",
         {Check::Current, Check::Any, Check::Family},
         [] { standin::control::WithdrawClass(u"Windows.Management.Deployment.PackageManager"); },
         0x80040154,
         "Class not registered"},
        {"current user's find",
         {Check::Current},
         [] {
             // The 1 picks the first call of the operation. The message planned here has to come
             // back as the error text, rather than a general text for E_FAIL.
             FailCall("IPackageManager.FindPackageByUserSecurityIdPackageFullName", 1, E_FAIL,
                      u"the query failed");
         },
         0x80004005,
         "the query failed"},
        {"any user's find",
         {Check::Any},
         [] {
             FailCall("IPackageManager.FindPackageByPackageFullName", 1, E_FAIL,
                      u"the query failed");
         },
         0x80004005,
         "the query failed"},
        {"family find",
         {Check::Family},
         [] {
             // Here the find itself fails and gives no collection, while the walk faults further
             // down fail inside a collection that the find did return.
             FailCall("IPackageManager.FindPackagesByUserSecurityIdPackageFamilyName", 1, E_FAIL,
                      u"the query failed");
         },
         0x80004005,
         "the query failed"},
        {"standard user asking about any user",
         {Check::Any},
         [] { standin::control::SetElevated(false); },
         0x80070005,
         "Access is denied."},
        {"first step of the walk",
         {Check::Family},
         [&] { failingStep(1); },
         0x80070015,
         "The device is not ready."},
        {"current element",
         {Check::Family},
         [&] { failingStep(3); },
         0x80070015,
         "The device is not ready."},
        {"last move",
         {Check::Family},
         [&] { failingStep(4); },
         0x80070015,
         "The device is not ready."},
    };
    // The full name is worked out once. The loop seeds the same description after every Reset, so
    // the name goes on matching.
    const std::u16string fullName = standin::control::SeedPackage(Seed({kDefaultCurrentUser}));
    for (const Fault& fault : faults) {
        for (const Check check : fault.checks) {
            // Each pair of fault and check starts from a fresh platform, and the fault is planned
            // after the seeding, so that it waits for the query.
            standin::control::Reset();
            standin::control::SeedPackage(Seed({kDefaultCurrentUser}));
            fault.plan();
            EXPECT_EQ(Ask(check, NameFor(check, fullName).c_str(), 1), KELVO_FAILURE)
                << fault.what << ", " << NameOf(check);
            // The caller's 1 must be gone: if it stayed, a caller that ignores the result would
            // read a failed query as "installed".
            EXPECT_EQ(installed, 0) << fault.what << ", " << NameOf(check);
            EXPECT_EQ(errorCode, fault.code) << fault.what << ", " << NameOf(check);
            EXPECT_EQ(U8(errorText), fault.text) << fault.what << ", " << NameOf(check);
            ExpectNothingLeftBehind();
        }
    }
}

TEST_F(InstallationCheckTest, StandardUserStillAsksAboutItself) {
    KELVO_SKIP_UNDER_WINE(
        "the family name needs PackageFamilyNameFromId, which Wine 8's kernel32 lacks");
    const std::u16string fullName = standin::control::SeedPackage(Seed({kDefaultCurrentUser}));
    // Dropping elevation closes only the any-user check, which the failure test expects to end in
    // 0x80070005; questions about the caller's own packages have to go on working.
    standin::control::SetElevated(false);

    EXPECT_EQ(Answer(Check::Current, fullName), 1);
    EXPECT_EQ(Answer(Check::Family, Family()), 1);
}

TEST_F(InstallationCheckTest, ThreadAlreadyInitialisedInEitherApartmentKindStillQueries) {
    KELVO_SKIP_UNDER_WINE(
        "the family name needs PackageFamilyNameFromId, which Wine 8's kernel32 lacks");
    const std::u16string fullName = standin::control::SeedPackage(Seed({kDefaultCurrentUser}));
    // Two ways into the multithreaded apartment and two into the single-threaded one. The
    // library's own CoInitialize asks for a single-threaded apartment, so COM answers
    // RPC_E_CHANGED_MODE on the first two threads and S_FALSE on the others; none of these may
    // fail the query.
    const std::vector<std::function<void()>> initialisations = {
        [] { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); },
        [] { ASSERT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_OK); },
        [] { ASSERT_EQ(CoInitialize(nullptr), S_OK); },
        [] { ASSERT_EQ(RoInitialize(RO_INIT_SINGLETHREADED), S_OK); },
    };
    for (std::size_t i = 0; i < initialisations.size(); ++i) {
        for (const Check check : {Check::Current, Check::Any, Check::Family}) {
            std::uint8_t answer = 0xAA;
            kelvoResult result = KELVO_FAILURE;
            // An apartment belongs to its thread, so every combination gets a new thread and the
            // test's own thread is not initialised by these functions. If the ASSERT in an
            // initialisation fails, only that function returns and the query still runs.
            std::thread caller([&] {
                initialisations[i]();
                result = Ask(check, NameFor(check, fullName).c_str());
                // Ask leaves its answer in the shared member, so it is copied out for this round.
                // The test reads result and answer after the join, when the thread has finished
                // writing them.
                answer = installed;
            });
            caller.join();
            EXPECT_EQ(result, KELVO_SUCCESS) << "initialisation " << i << ", " << NameOf(check);
            EXPECT_EQ(answer, 1) << "initialisation " << i << ", " << NameOf(check);
        }
    }
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace kelvo::testing
