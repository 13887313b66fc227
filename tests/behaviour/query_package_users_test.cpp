// kelvoGetInstalledPackageUsers at the platform boundary: the list's shape and ownership, the two
// walks over the platform's collection, collections that change between the walks, and every
// fault on the way, after which the caller holds either its own old value or null.
#include <cstdlib>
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
using standin::control::CollectionPlan;
using standin::control::kDefaultCurrentUser;
using standin::control::kDefaultOtherUser;

constexpr char kThirdUser[] = "S-1-5-21-3623811015-3361044348-30300820-1003";
// The E_OUTOFMEMORY code in the unsigned form in which the library reports errors.
constexpr std::uint32_t kOutOfMemory = 0x8007000E;
constexpr char kOutOfMemoryText[] =
    "Not enough memory resources are available to complete this operation.";

// A value of the caller's variable that no call may free or follow.
kelvoChar** const kCallersOwnValue = reinterpret_cast<kelvoChar**>(0x5A5A5A5A);

// Steps of one walk over n elements: First, get_HasCurrent, then get_Current and MoveNext for
// each element.
constexpr int StepsOfWalk(int n) {
    // For three users this gives 2 + 2 * 3 = 8: First, get_HasCurrent, then three pairs of
    // get_Current and MoveNext. Reading an identifier is not a step, so the copying walk has the
    // same length as the counting walk.
    return 2 + 2 * n;
}

class PackageUsersTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        standin::control::ClearCollectionPlans();
    }
    // The list in users is not released here, because the variable may hold kCallersOwnValue. A
    // test that obtains a list gives it up itself, mostly through TakeUsers.
    void TearDown() override {
        FreeText(errorText);
        standin::control::ClearCollectionPlans();
        PlatformTest::TearDown();
    }

    // A package registered for `users`, in that order; returns its full name.
    static std::u16string SeedFor(std::vector<std::string> users) {
        standin::control::PackageSeed seed;
        seed.name = u"Contoso.Notes";
        seed.publisher = u"CN=Contoso";
        seed.registeredFor = std::move(users);
        return standin::control::SeedPackage(seed);
    }

    static std::u16string SeedForThreeUsers() {
        standin::control::AddUser(kThirdUser);
        // The third user is registered first although the platform lists it last, so a list in
        // registration order would differ from one in the platform's order.
        return SeedFor({kThirdUser, kDefaultCurrentUser, kDefaultOtherUser});
    }

    // Leaves users as it is before the call, so a test can see whether the library kept, replaced
    // or nulled the old value. A list still held there has to be taken or remembered first,
    // because a successful call overwrites the pointer.
    kelvoResult List(const kelvoChar* packageFullName) {
        FreeText(errorText);
        errorCode = 0xFFFFFFFF;
        return kelvoGetInstalledPackageUsers(packageFullName, &users, &errorCode, &errorText);
    }

    // The identifiers of the list, read up to its end mark; then the list is freed as a caller
    // frees it (each string, then the array) and forgotten.
    std::vector<std::string> TakeUsers() {
        std::vector<std::string> read;
        // Neither value may be followed. The failure is recorded explicitly, since the empty
        // vector returned here would otherwise satisfy a test that expects no users.
        if (users == nullptr || users == kCallersOwnValue) {
            ADD_FAILURE() << "no list";
            return read;
        }
        for (kelvoChar** slot = users; *slot != nullptr; ++slot) {
            read.push_back(U8(*slot));
            std::free(*slot);
        }
        std::free(users);
        // Forgetting the pointer keeps a second TakeUsers from reading or freeing the same list.
        users = nullptr;
        return read;
    }

    // The names of the collection calls (iterable, iterator, user information) in call order.
    static std::vector<std::string> CollectionCalls() {
        std::vector<std::string> names;
        // rfind with position 0 can match only at the start of the name, so it works as a prefix
        // test. The prefix "IIter" covers both IIterable and IIterator.
        for (const auto& call : standin::control::Calls())
            if (call.operation.rfind("IIter", 0) == 0 ||
                call.operation.rfind("IPackageUserInformation.", 0) == 0)
                names.push_back(call.operation);
        return names;
    }

    // Starts as a value that is neither null nor a list, so "not touched" and "set to null" can be
    // told apart after a failure.
    kelvoChar** users = kCallersOwnValue;
    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
};

TEST_F(PackageUsersTest, PackageWithoutUsersGivesOneSlotHoldingNull) {
    KELVO_SKIP_UNDER_WINE("counts malloc calls, which under Wine are the host's msvcrt's own");
    const std::u16string fullName = SeedFor({});

    ASSERT_EQ(List(fullName.c_str()), KELVO_SUCCESS) << U8(errorText);
    EXPECT_EQ(errorCode, kNoError);
    EXPECT_EQ(errorText, nullptr);
    ASSERT_NE(users, kCallersOwnValue);
    ASSERT_NE(users, nullptr);
    // A package without users still yields an array. Null in the list variable itself is what a
    // failed call leaves, so a caller can walk any successful result without a special case.
    EXPECT_EQ(users[0], nullptr);
    const auto allocations = CallsOf("malloc");
    ASSERT_EQ(allocations.size(), 1u);
    // Zero users plus the end mark make one slot, the size of one pointer.
    EXPECT_EQ(allocations[0].arguments, std::vector<std::string>{std::to_string(sizeof(void*))});
    EXPECT_TRUE(TakeUsers().empty());
    ExpectNothingLeftBehind();
}

TEST_F(PackageUsersTest, ThreeUsersComeInThePlatformsOrderAsSeparateCopiesOfOneArray) {
    KELVO_SKIP_UNDER_WINE(
        "counts malloc and _wcsdup calls, which under Wine are the host's msvcrt's own");
    const std::u16string fullName = SeedForThreeUsers();
    const std::vector<std::string> platformOrder = {kDefaultCurrentUser, kDefaultOtherUser,
                                                    kThirdUser};
    ASSERT_EQ(standin::control::RegisteredUsers(fullName), platformOrder);

    ASSERT_EQ(List(fullName.c_str()), KELVO_SUCCESS) << U8(errorText);
    EXPECT_EQ(errorCode, kNoError);
    EXPECT_EQ(errorText, nullptr);
    ASSERT_NE(users, nullptr);
    // Separate pointers matter because the caller frees every string on its own; a shared one
    // would be freed twice.
    EXPECT_NE(users[0], users[1]);
    EXPECT_NE(users[1], users[2]);
    EXPECT_NE(users[0], users[2]);
    // One array at its final size, four slots, and one copy per identifier.
    const auto allocations = CallsOf("malloc");
    ASSERT_EQ(allocations.size(), 1u);
    // Three users plus the end mark, 4 * 8 = 32 bytes where pointers have 8. A single malloc shows
    // that the array is sized by the counting walk and does not grow while copying.
    EXPECT_EQ(allocations[0].arguments,
              std::vector<std::string>{std::to_string(4 * sizeof(void*))});
    EXPECT_EQ(CallsOf("_wcsdup").size(), 3u);
    EXPECT_EQ(TakeUsers(), platformOrder);
    ExpectNothingLeftBehind();
}

TEST_F(PackageUsersTest, CollectionIsWalkedTwiceEachTimeFromFirstAndNeverAskedForItsSize) {
    const std::u16string fullName = SeedFor({kDefaultCurrentUser, kDefaultOtherUser});

    ASSERT_EQ(List(fullName.c_str()), KELVO_SUCCESS) << U8(errorText);
    // The counting walk steps over the elements without reading an identifier, and the copying
    // walk starts again with a new First instead of reusing the iterator. In both walks the last
    // MoveNext runs past the second user and ends the loop.
    const std::vector<std::string> expected = {
        // counting
        "IIterable.First", "IIterator.get_HasCurrent", "IIterator.get_Current",
        "IIterator.MoveNext", "IIterator.get_Current", "IIterator.MoveNext",
        // copying
        "IIterable.First", "IIterator.get_HasCurrent", "IIterator.get_Current",
        "IPackageUserInformation.get_UserSecurityId", "IIterator.MoveNext", "IIterator.get_Current",
        "IPackageUserInformation.get_UserSecurityId", "IIterator.MoveNext"};
    EXPECT_EQ(CollectionCalls(), expected);
    EXPECT_EQ(TakeUsers().size(), 2u);
    ExpectNothingLeftBehind();
}

TEST_F(PackageUsersTest, EmptyIdentifierIsAnEmptyStringAndNotTheEndMark) {
    const std::u16string fullName = SeedFor({"", kDefaultCurrentUser});

    ASSERT_EQ(List(fullName.c_str()), KELVO_SUCCESS) << U8(errorText);
    ASSERT_NE(users, nullptr);
    ASSERT_NE(users[0], nullptr);
    ASSERT_NE(users[1], nullptr);
    // The list ends at a null slot and not at a string without characters, so three slots are in
    // use: two strings and the mark. A reader that stopped at the first empty string would lose
    // the current user.
    EXPECT_EQ(users[2], nullptr);
    EXPECT_EQ(TakeUsers(), (std::vector<std::string>{"", kDefaultCurrentUser}));
    ExpectNothingLeftBehind();
}

TEST_F(PackageUsersTest, NullNameIsAskedAboutAsTheEmptyName) {
    // A package with a user is present, so the empty list below shows that the null name did not
    // match it.
    SeedFor({kDefaultCurrentUser});

    ASSERT_EQ(List(nullptr), KELVO_SUCCESS) << U8(errorText);
    const auto finds = CallsOf("IPackageManager.FindUsers");
    // A null name is not refused by the library: the platform is asked exactly once and its answer
    // is passed on as a normal, empty list.
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].arguments, std::vector<std::string>{""});
    EXPECT_TRUE(TakeUsers().empty());
    ExpectNothingLeftBehind();
}

TEST_F(PackageUsersTest, ThreadAlreadyInTheMultithreadedApartmentStillLists) {
    const std::u16string fullName = SeedFor({kDefaultCurrentUser});
    kelvoResult result = KELVO_FAILURE;
    // The apartment belongs to the thread, so a new thread is used and the test's own is left as
    // it was. If the ASSERT inside fails, List is not reached, result stays KELVO_FAILURE and
    // TakeUsers reports that there is no list.
    std::thread caller([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        result = List(fullName.c_str());
    });
    caller.join();

    EXPECT_EQ(result, KELVO_SUCCESS) << U8(errorText);
    // The list was made on a thread that has ended and is read and freed here; it is ordinary heap
    // memory, not tied to the apartment that produced it.
    EXPECT_EQ(TakeUsers(), std::vector<std::string>{kDefaultCurrentUser});
    ExpectNothingLeftBehind();
}

TEST_F(PackageUsersTest, CallersEarlierListIsOverwrittenAndNotReleased) {
    const std::u16string fullName = SeedFor({kDefaultCurrentUser});
    ASSERT_EQ(List(fullName.c_str()), KELVO_SUCCESS);
    // Kept aside because the next call overwrites users without looking at it; from here on this
    // is the one pointer to the first list.
    kelvoChar** earlier = users;

    ASSERT_EQ(List(fullName.c_str()), KELVO_SUCCESS);
    ASSERT_NE(users, earlier);
    EXPECT_EQ(U8(earlier[0]), kDefaultCurrentUser);  // still the caller's, still readable
    // One user means one string followed by the end mark, so freeing slot 0 and then the array
    // releases the whole first list.
    std::free(earlier[0]);
    std::free(earlier);
    EXPECT_EQ(TakeUsers(), std::vector<std::string>{kDefaultCurrentUser});
}

// A collection that answers a different number of users on its second walk.
TEST_F(PackageUsersTest, SecondWalkWithOtherSizesFillsNoMoreThanTheArrayAndEndsAfterTheLastCopy) {
    KELVO_SKIP_UNDER_WINE("counts _wcsdup calls, which under Wine are the host's msvcrt's own");
    struct Case {
        // Sizes for the successive walks. A walk beyond the end of the vector sees the whole
        // collection, so {2} means two users while counting and all three while copying.
        std::vector<std::size_t> walkSizes;
        std::vector<std::string> expected;
        // Copies actually made: the smaller of the two walk sizes.
        std::size_t copies;
    } cases[] = {
        // first walk 0, second 3: the one slot stays the end mark
        {{0}, {}, 0},
        // first walk 1, second 3
        {{1}, {kDefaultCurrentUser}, 1},
        // first walk 2, second 3
        {{2}, {kDefaultCurrentUser, kDefaultOtherUser}, 2},
        // first walk 3, second 1: the end mark follows the one copy
        {{3, 1}, {kDefaultCurrentUser}, 1},
        // first walk 3, second 0
        {{3, 0}, {}, 0},
    };
    const std::u16string fullName = SeedForThreeUsers();
    for (const Case& c : cases) {
        standin::control::ClearCalls();
        CollectionPlan plan;
        // With {2} the array gets three slots; the copying walk offers three users, two are copied
        // and slot 2 stays the end mark. With {3, 1} it gets four slots, and the null after the
        // single copy ends the list early.
        plan.walkSizes = c.walkSizes;
        standin::control::PlanCollection("FindUsers", plan);

        ASSERT_EQ(List(fullName.c_str()), KELVO_SUCCESS) << U8(errorText);
        // Takes the list before the next round, whose call would overwrite the pointer.
        EXPECT_EQ(TakeUsers(), c.expected) << "walk sizes " << c.walkSizes[0];
        // A user for whom there is no slot is not even asked for its identifier.
        EXPECT_EQ(CallsOf("IPackageUserInformation.get_UserSecurityId").size(), c.copies);
        EXPECT_EQ(CallsOf("_wcsdup").size(), c.copies);
        // The second walk is started even when the first one counted no users.
        EXPECT_EQ(CallsOf("IIterable.First").size(), 2u);
    }
    ExpectNothingLeftBehind();
}

TEST_F(PackageUsersTest, FailureBeforeTheArrayLeavesTheCallersValue) {
    KELVO_SKIP_UNDER_WINE(
        "fails WindowsCreateString, which is the host's own; the messages need error information, "
        "which Wine 8 does not keep");
    // Returns a function that plans the fault later, inside the loop over the cases. step is
    // captured by value because the loop variable it comes from is gone by then.
    const auto failingFirstWalkStep = [](int step) {
        return [step] {
            CollectionPlan plan;
            plan.failAtStep = step;
            plan.error = static_cast<HRESULT>(0x80070015);
            plan.message = u"The device is not ready.";
            standin::control::PlanCollection("FindUsers", plan);
        };
    };
    struct Case {
        std::string what;
        std::function<void()> plan;
        std::uint32_t code;
        std::string text;
    };
    std::vector<Case> cases = {
        {"name string",
         [] { standin::control::FailCall("WindowsCreateString", 1, E_OUTOFMEMORY, u""); },
         kOutOfMemory, kOutOfMemoryText},
        {"activation",
         [] { standin::control::WithdrawClass(u"Windows.Management.Deployment.PackageManager"); },
         0x80040154, "Class not registered"},
        {"find",
         [] {
             standin::control::FailCall("IPackageManager.FindUsers", 1, E_FAIL, u"no users today");
         },
         0x80004005, "no users today"},
        {"standard user", [] { standin::control::SetElevated(false); }, 0x80070005,
         "Access is denied."},
    };
    // Three users make eight steps, so every call of the counting walk fails once, from First to
    // the MoveNext past the last user.
    for (int step = 1; step <= StepsOfWalk(3); ++step)
        cases.push_back({"first walk, step " + std::to_string(step), failingFirstWalkStep(step),
                         0x80070015, "The device is not ready."});

    for (const Case& c : cases) {
        // Wipes the faults of the previous case before seeding, and the new fault is planned after
        // the seeding so that it waits for List.
        standin::control::Reset();
        standin::control::ClearCollectionPlans();
        const std::u16string fullName = SeedForThreeUsers();
        c.plan();
        // Restored for every case, so the comparison below speaks of this call alone.
        users = kCallersOwnValue;

        EXPECT_EQ(List(fullName.c_str()), KELVO_FAILURE) << c.what;
        // The library writes to the caller's variable only once it asks for the array, so a
        // failure up to the end of the counting walk leaves the old value in place.
        EXPECT_EQ(users, kCallersOwnValue) << c.what;
        EXPECT_EQ(errorCode, c.code) << c.what;
        EXPECT_EQ(U8(errorText), c.text) << c.what;
        // Confirms that the failure came before the array was requested. The error text does not
        // count here, as it is copied with _wcsdup.
        EXPECT_TRUE(CallsOf("malloc").empty()) << c.what;
        ExpectNothingLeftBehind();
    }
}

TEST_F(PackageUsersTest, FailureAfterTheArrayFreesEverythingAndLeavesNull) {
    KELVO_SKIP_UNDER_WINE(
        "fails malloc and _wcsdup, which under Wine are the host's msvcrt's own; the messages need "
        "error information, which Wine 8 does not keep");
    const auto failingSecondWalkStep = [](int step) {
        return [step] {
            CollectionPlan plan;
            // Steps run on across both walks: the counting walk uses 1 to 8, so step 1 here is
            // overall step 9, the second First, and step 8 is overall step 16, the last MoveNext.
            plan.failAtStep = StepsOfWalk(3) + step;
            plan.error = static_cast<HRESULT>(0x80070015);
            plan.message = u"The device is not ready.";
            standin::control::PlanCollection("FindUsers", plan);
        };
    };
    struct Case {
        std::string what;
        std::function<void()> plan;
        std::uint32_t code;
        std::string text;
    };
    // The number given to FailCall picks which call fails. Failing the third _wcsdup leaves two
    // finished copies to clean up, and failing the second identifier leaves one.
    std::vector<Case> cases = {
        {"array allocation", [] { standin::control::FailCall("malloc", 1, E_OUTOFMEMORY, u""); },
         kOutOfMemory, kOutOfMemoryText},
        {"first copy", [] { standin::control::FailCall("_wcsdup", 1, E_OUTOFMEMORY, u""); },
         kOutOfMemory, kOutOfMemoryText},
        {"last copy", [] { standin::control::FailCall("_wcsdup", 3, E_OUTOFMEMORY, u""); },
         kOutOfMemory, kOutOfMemoryText},
        {"second identifier",
         [] {
             standin::control::FailCall("IPackageUserInformation.get_UserSecurityId", 2, E_FAIL,
                                        u"the user is gone");
         },
         0x80004005, "the user is gone"},
    };
    for (int step = 1; step <= StepsOfWalk(3); ++step)
        cases.push_back({"second walk, step " + std::to_string(step), failingSecondWalkStep(step),
                         0x80070015, "The device is not ready."});

    for (const Case& c : cases) {
        standin::control::Reset();
        standin::control::ClearCollectionPlans();
        const std::u16string fullName = SeedForThreeUsers();
        c.plan();
        users = kCallersOwnValue;

        EXPECT_EQ(List(fullName.c_str()), KELVO_FAILURE) << c.what;
        // The old value is gone by now and a pointer to the freed array must not remain, so the
        // variable has to be null wherever the fault struck.
        EXPECT_EQ(users, nullptr) << c.what;
        EXPECT_EQ(errorCode, c.code) << c.what;
        EXPECT_EQ(U8(errorText), c.text) << c.what;
        // A caller that frees its variable after the failure frees null.
        std::free(users);
        users = nullptr;
        // Strings copied before the fault, and the array that held them, have to be released by
        // the library, because the caller is left with no pointer to them.
        ExpectNothingLeftBehind();
    }
}

TEST_F(PackageUsersTest, ArrayThatCannotBeAllocatedIsNeverWrittenNorWalkedAgain) {
    KELVO_SKIP_UNDER_WINE("fails malloc, which under Wine is the host's msvcrt's own");
    const std::u16string fullName = SeedForThreeUsers();
    standin::control::FailCall("malloc", 1, E_OUTOFMEMORY, u"");

    EXPECT_EQ(List(fullName.c_str()), KELVO_FAILURE);
    // Asking for the array is what gives up the caller's old value, not getting it: with a failed
    // malloc the variable already holds null instead of kCallersOwnValue.
    EXPECT_EQ(users, nullptr);
    // The single First is the counting walk; without an array the copying walk is not started and
    // no identifier is read.
    EXPECT_EQ(CallsOf("IIterable.First").size(), 1u);
    EXPECT_TRUE(CallsOf("IPackageUserInformation.get_UserSecurityId").empty());
    EXPECT_EQ(CallsOf("_wcsdup").size(), 1u);  // the error text only
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace kelvo::testing
