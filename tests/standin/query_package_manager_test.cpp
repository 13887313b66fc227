// The stand-in's package queries: whose packages each query answers, what needs an elevated
// caller, the objects handed out, and the collections with their plans.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "classes/package_manager.h"
#include "classes/package_object.h"
#include "identity/name_composition.h"
#include "runtime/trace.h"
#include "standin/collection_controls.h"
#include "standin/control.h"

namespace {

namespace control = standin::control;
using kelvo::abi::IIterable;
using kelvo::abi::IIterator;
using kelvo::abi::IPackage;
using kelvo::abi::IPackageUserInformation;
using standin::classes::IPackageId;
using standin::classes::PackageManager;

// A user beyond the two defaults. A test that relies on this user's place in the users' order
// calls `AddUser` first.
constexpr char kThirdUser[] = "S-1-5-21-3623811015-3361044348-30300820-1003";

// Holds one reference and releases it.
template <class T>
class Ref {
public:
    Ref() = default;
    // Takes over the caller's reference without adding one, so the single `Release` in `Reset`
    // balances it. Pass only a pointer whose reference is yours to give away.
    explicit Ref(T* held) : held_(held) {}
    // A copy would hold the same pointer without a reference of its own, and the two destructors
    // would release it twice.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Reset(); }
    T* operator->() const { return held_; }
    T* Get() const { return held_; }
    // Gives the address for an out parameter. What was held is released first, so one `Ref` can
    // serve several calls in a row without leaking, and a pointer from an earlier call can't pass
    // for the answer of a later one.
    T** Put() {
        Reset();
        return &held_;
    }
    // Clearing the pointer keeps the destructor from releasing again what was already released
    // here.
    void Reset() {
        if (held_ != nullptr) held_->Release();
        held_ = nullptr;
    }

private:
    T* held_ = nullptr;
};

// Consumes the string: its text is copied out before the handle is deleted, so the caller must not
// use or delete `text` afterwards.
std::string TakeText(HSTRING text) {
    std::string read = standin::Utf8(text);
    WindowsDeleteString(text);
    return read;
}

// A platform string that the test owns.
class Name {
public:
    explicit Name(const std::u16string& text) {
        // `EXPECT` rather than `ASSERT`, because a fatal assertion returns from its function and
        // so can't be used in a constructor.
        EXPECT_EQ(standin::MakeString(text, &string_), S_OK);
    }
    explicit Name(const std::string& text) : Name(standin::Utf16(text)) {}
    // Two copies would delete the same handle twice.
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;
    ~Name() { WindowsDeleteString(string_); }
    // The handle is only lent: it is good for as long as this `Name` lives, and the caller must
    // not delete it.
    HSTRING Get() const { return string_; }

private:
    HSTRING string_ = nullptr;
};

class QueryPackageManager : public ::testing::Test {
protected:
    void SetUp() override {
        control::Reset();
        control::ClearCollectionPlans();
        // Taken after the reset, so that objects already alive at this point are not blamed on the
        // test.
        baseObjects = control::LiveObjects();
    }
    void TearDown() override {
        // Compared before the plans and the state are cleared, so that the cleanup can't change
        // the count being checked.
        EXPECT_EQ(control::LiveObjects(), baseObjects) << "live objects";
        control::ClearCollectionPlans();
        control::Reset();
    }

    // The `Ref` is built directly in the caller's variable, which is why it can be returned
    // although copying is deleted.
    static Ref<PackageManager> Manager() { return Ref<PackageManager>(new PackageManager()); }

    // Registers a package for `users` and returns its full name; an empty list leaves it staged
    // for nobody. The version holds four 16-bit parts, the highest first, so the default
    // 0x0001000000000000 is 1.0.0.0.
    static std::u16string Seed(const std::u16string& name, std::vector<std::string> users,
                               std::uint64_t version = 0x0001000000000000ull) {
        control::PackageSeed seed;
        seed.name = name;
        seed.publisher = u"CN=Contoso";
        seed.version = version;
        seed.registeredFor = std::move(users);
        return control::SeedPackage(seed);
    }

    // The full name is not on the package itself: `get_Id` gives a plain inspectable object, which
    // must be asked for `IPackageId` before the name can be read.
    static std::string FullNameOf(IPackage* package) {
        Ref<IInspectable> id;
        EXPECT_EQ(package->get_Id(id.Put()), S_OK);
        Ref<IPackageId> view;
        EXPECT_EQ(
            id->QueryInterface(kelvo::abi::kIid<IPackageId>, reinterpret_cast<void**>(view.Put())),
            S_OK);
        HSTRING name = nullptr;
        EXPECT_EQ(view->get_FullName(&name), S_OK);
        return TakeText(name);
    }

    // Every element of one walk, read with `read`.
    template <class Interface, class Read>
    static std::vector<std::string> Walk(IIterable<Interface*>* collection, Read read) {
        // Each call asks the collection for a new iterator, so it starts at the first element and
        // counts as one walk for a plan's `walkSizes`.
        std::vector<std::string> seen;
        Ref<IIterator<Interface*>> iterator;
        EXPECT_EQ(collection->First(iterator.Put()), S_OK);
        boolean hasCurrent = 0;
        EXPECT_EQ(iterator->get_HasCurrent(&hasCurrent), S_OK);
        // `HasCurrent` is asked once, and after that `MoveNext` tells whether to go on. An empty
        // collection thus never reaches `get_Current`, which fails past the end.
        while (hasCurrent) {
            // Declared inside the loop so that each element is released before the next one is
            // fetched.
            Ref<Interface> element;
            EXPECT_EQ(iterator->get_Current(element.Put()), S_OK);
            seen.push_back(read(element.Get()));
            EXPECT_EQ(iterator->MoveNext(&hasCurrent), S_OK);
        }
        return seen;
    }

    static std::string SidOf(IPackageUserInformation* user) {
        HSTRING sid = nullptr;
        EXPECT_EQ(user->get_UserSecurityId(&sid), S_OK);
        return TakeText(sid);
    }

    long baseObjects = 0;
};

// The null identifier means the user who was current when the manager was made. The manager is
// therefore created before the current user changes: if it followed the change, the package of the
// default user would no longer be found.
TEST_F(QueryPackageManager, PackageForUserAnswersTheManagersUserForTheEmptyIdentifier) {
    const Name mine(Seed(u"Contoso.Mine", {control::kDefaultCurrentUser}));
    const Name theirs(Seed(u"Contoso.Theirs", {control::kDefaultOtherUser}));
    auto manager = Manager();
    // The manager keeps acting for the user it was made for.
    control::SetCurrentUser(kThirdUser);

    Ref<IPackage> package;
    ASSERT_EQ(
        manager->FindPackageByUserSecurityIdPackageFullName(nullptr, mine.Get(), package.Put()),
        S_OK);
    // Success alone doesn't mean a package was found: the query below also returns `S_OK`, with a
    // null package, for one the user doesn't have.
    ASSERT_NE(package.Get(), nullptr);
    EXPECT_EQ(FullNameOf(package.Get()), standin::Utf8(mine.Get()));

    ASSERT_EQ(
        manager->FindPackageByUserSecurityIdPackageFullName(nullptr, theirs.Get(), package.Put()),
        S_OK);
    EXPECT_EQ(package.Get(), nullptr);

    const auto calls =
        control::CallsOf("IPackageManager.FindPackageByUserSecurityIdPackageFullName");
    ASSERT_EQ(calls.size(), 2u);
    // The log keeps arguments as UTF-8 text, with the null identifier recorded as an empty string.
    EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"", standin::Utf8(mine.Get())}));
}

TEST_F(QueryPackageManager, AnotherUsersIdentifierNeedsElevationTheCallersOwnDoesNot) {
    const Name theirs(Seed(u"Contoso.Theirs", {control::kDefaultOtherUser}));
    const Name other{std::string(control::kDefaultOtherUser)};
    const Name self{std::string(control::kDefaultCurrentUser)};
    auto manager = Manager();
    Ref<IPackage> package;

    // After the fixture's reset the caller is elevated, so another user's package can be read at
    // first.
    ASSERT_EQ(manager->FindPackageByUserSecurityIdPackageFullName(other.Get(), theirs.Get(),
                                                                  package.Put()),
              S_OK);
    EXPECT_NE(package.Get(), nullptr);

    // The same manager is refused from here on, so elevation is looked up at each call and not
    // fixed when the manager is made.
    control::SetElevated(false);
    EXPECT_EQ(manager->FindPackageByUserSecurityIdPackageFullName(other.Get(), theirs.Get(),
                                                                  package.Put()),
              E_ACCESSDENIED);
    EXPECT_EQ(package.Get(), nullptr);
    // The caller's own identifier passes without elevation. The package belongs to the other user,
    // so the answer is success with null, which keeps "not installed" apart from "not allowed".
    EXPECT_EQ(manager->FindPackageByUserSecurityIdPackageFullName(self.Get(), theirs.Get(),
                                                                  package.Put()),
              S_OK);
    EXPECT_EQ(package.Get(), nullptr);

    Ref<IIterable<IPackage*>> packages;
    EXPECT_EQ(manager->FindPackagesByUserSecurityIdPackageFamilyName(other.Get(), nullptr,
                                                                     packages.Put()),
              E_ACCESSDENIED);
    EXPECT_EQ(packages.Get(), nullptr);
}

TEST_F(QueryPackageManager, PackageOfAnyUserNeedsElevationAndAStagedPackageIsNotInstalled) {
    const Name theirs(Seed(u"Contoso.Theirs", {control::kDefaultOtherUser}));
    // Registered for no user, so it exists in the store but is installed for nobody.
    const Name staged(Seed(u"Contoso.Staged", {}));
    auto manager = Manager();
    Ref<IPackage> package;

    ASSERT_EQ(manager->FindPackageByPackageFullName(theirs.Get(), package.Put()), S_OK);
    ASSERT_NE(package.Get(), nullptr);
    EXPECT_EQ(FullNameOf(package.Get()), standin::Utf8(theirs.Get()));
    ASSERT_EQ(manager->FindPackageByPackageFullName(staged.Get(), package.Put()), S_OK);
    EXPECT_EQ(package.Get(), nullptr);

    control::SetElevated(false);
    EXPECT_EQ(manager->FindPackageByPackageFullName(theirs.Get(), package.Put()), E_ACCESSDENIED);
    EXPECT_EQ(package.Get(), nullptr);
}

TEST_F(QueryPackageManager, FamilyQueryAnswersTheUsersPackagesOfThatFamilyOnly) {
    const std::u16string older = Seed(u"Contoso.Notes", {control::kDefaultCurrentUser});
    Seed(u"Contoso.Notes", {control::kDefaultOtherUser}, 0x0002000000000000ull);
    const std::u16string newer =
        Seed(u"Contoso.Notes", {control::kDefaultCurrentUser}, 0x0003000000000000ull);
    Seed(u"Contoso.Other", {control::kDefaultCurrentUser});
    // A family name depends on the name and publisher only, so both versions share it. The
    // publisher must be the one `Seed` uses, or the composed family would match nothing.
    standin::identity::PackageIdentity identity;
    identity.name = u"Contoso.Notes";
    identity.publisher = u"CN=Contoso";
    const Name family(standin::identity::ComposeFamilyName(identity).value());
    auto manager = Manager();

    Ref<IIterable<IPackage*>> packages;
    ASSERT_EQ(manager->FindPackagesByUserSecurityIdPackageFamilyName(nullptr, family.Get(),
                                                                     packages.Put()),
              S_OK);
    // The order is compared as well; here the order of seeding and the order of versions agree.
    EXPECT_EQ(Walk(packages.Get(), FullNameOf),
              (std::vector<std::string>{standin::Utf8(older), standin::Utf8(newer)}));

    // A family nobody has gives a real, empty collection and not a null one; `Walk` calls `First`
    // on it without a check.
    const Name unknown(std::u16string(u"Contoso.None_8wekyb3d8bbwe"));
    ASSERT_EQ(manager->FindPackagesByUserSecurityIdPackageFamilyName(nullptr, unknown.Get(),
                                                                     packages.Put()),
              S_OK);
    EXPECT_TRUE(Walk(packages.Get(), FullNameOf).empty());
}

TEST_F(QueryPackageManager, UsersComeInTheUsersOrderAsInstalledAndNeedElevation) {
    control::AddUser(kThirdUser);
    // Registered in the reverse of the expected order, so the result can't simply echo the
    // registration list.
    const Name fullName(Seed(
        u"Contoso.Notes", {kThirdUser, control::kDefaultOtherUser, control::kDefaultCurrentUser}));
    auto manager = Manager();

    Ref<IIterable<IPackageUserInformation*>> users;
    ASSERT_EQ(manager->FindUsers(fullName.Get(), users.Put()), S_OK);
    EXPECT_EQ(Walk(users.Get(), SidOf),
              (std::vector<std::string>{control::kDefaultCurrentUser, control::kDefaultOtherUser,
                                        kThirdUser}));
    // The state is turned into text because `Walk` gathers strings; 2 is the installed state.
    EXPECT_EQ(Walk(users.Get(),
                   [](IPackageUserInformation* user) {
                       kelvo::abi::PackageInstallState state = 0;
                       EXPECT_EQ(user->get_InstallState(&state), S_OK);
                       return std::to_string(state);
                   }),
              (std::vector<std::string>{"2", "2", "2"}));

    // A null full name is answered with an empty collection, not with a failure.
    ASSERT_EQ(manager->FindUsers(nullptr, users.Put()), S_OK);
    EXPECT_TRUE(Walk(users.Get(), SidOf).empty());

    control::SetElevated(false);
    EXPECT_EQ(manager->FindUsers(fullName.Get(), users.Put()), E_ACCESSDENIED);
    EXPECT_EQ(users.Get(), nullptr);
}

TEST_F(QueryPackageManager, UsersNotYetKnownComeFirstBySidAndTakeTheirPlaceOnceAdded) {
    // The two identifiers differ only in their last digit, and the later one is registered before
    // the earlier one, so sorting by SID is visible in the result.
    constexpr char kUnknownLater[] = "S-1-5-21-1-2";
    constexpr char kUnknownEarlier[] = "S-1-5-21-1-1";
    const std::u16string fullName = Seed(
        u"Contoso.Notes",
        {control::kDefaultOtherUser, kUnknownLater, control::kDefaultCurrentUser, kUnknownEarlier});
    const Name name(fullName);
    auto manager = Manager();
    // Queries anew on every call, so a user added in between shows up without a new manager.
    const auto users = [&] {
        Ref<IIterable<IPackageUserInformation*>> found;
        EXPECT_EQ(manager->FindUsers(name.Get(), found.Put()), S_OK);
        return Walk(found.Get(), SidOf);
    };

    EXPECT_EQ(users(),
              (std::vector<std::string>{kUnknownEarlier, kUnknownLater,
                                        control::kDefaultCurrentUser, control::kDefaultOtherUser}));
    // Adding the user puts it after the two defaults, moving it from second place to last, while
    // the one still unknown stays in front.
    control::AddUser(kUnknownLater);
    EXPECT_EQ(users(), (std::vector<std::string>{kUnknownEarlier, control::kDefaultCurrentUser,
                                                 control::kDefaultOtherUser, kUnknownLater}));
    EXPECT_EQ(control::RegisteredUsers(fullName), users());
}

TEST_F(QueryPackageManager, PlannedWalkSizesCutLaterWalksAndPlansAreUsedInOrder) {
    control::AddUser(kThirdUser);
    const Name fullName(Seed(
        u"Contoso.Notes", {control::kDefaultCurrentUser, control::kDefaultOtherUser, kThirdUser}));
    control::CollectionPlan plan;
    // One size for each walk of the collection. With three users, the walks below give 3, 1, 3 and
    // 3 elements.
    plan.walkSizes = {3, 1, 7};
    // Must come before `FindUsers`, since the plan is taken up by the next collection that call
    // hands out.
    control::PlanCollection("FindUsers", plan);
    auto manager = Manager();

    Ref<IIterable<IPackageUserInformation*>> users;
    ASSERT_EQ(manager->FindUsers(fullName.Get(), users.Put()), S_OK);
    EXPECT_EQ(Walk(users.Get(), SidOf).size(), 3u);
    // A cut walk keeps the front of the collection, so the one element left is the first user in
    // order.
    EXPECT_EQ(Walk(users.Get(), SidOf), std::vector<std::string>{control::kDefaultCurrentUser});
    EXPECT_EQ(Walk(users.Get(), SidOf).size(), 3u);  // larger than the collection: all
    EXPECT_EQ(Walk(users.Get(), SidOf).size(), 3u);  // beyond the plan: all

    // The plan was for that collection only.
    ASSERT_EQ(manager->FindUsers(fullName.Get(), users.Put()), S_OK);
    // Two walks are needed: a plan wrongly applied again would also give 3 on its first walk and
    // show itself only on the second, with 1.
    EXPECT_EQ(Walk(users.Get(), SidOf).size(), 3u);
    EXPECT_EQ(Walk(users.Get(), SidOf).size(), 3u);
}

TEST_F(QueryPackageManager, PlannedStepFailsWithItsCodeAndMessageAndCountsEveryCall) {
    const Name fullName(Seed(u"Contoso.Notes", {control::kDefaultCurrentUser}));
    auto manager = Manager();
    // Steps are counted across the collection and its iterators. The second `First` is step 5, so
    // asking for a new iterator doesn't start the count again.
    struct Case {
        int step;
        std::string failing;
    } cases[] = {{1, "First"},    {2, "HasCurrent"}, {3, "Current"},
                 {4, "MoveNext"}, {5, "First"},      {6, "GetMany"}};
    for (const Case& c : cases) {
        // Every case plans and fetches its own collection, so counting starts at 1 each time.
        control::CollectionPlan plan;
        plan.failAtStep = c.step;
        // The HRESULT form of Win32 error 21, device not ready. The cast is there because the
        // literal is unsigned while HRESULT is signed.
        plan.error = static_cast<HRESULT>(0x80070015);
        plan.message = u"not ready";
        control::PlanCollection("FindUsers", plan);
        Ref<IIterable<IPackageUserInformation*>> users;
        // `FindUsers` itself is not a counted step: it succeeds even when step 1 is to fail.
        ASSERT_EQ(manager->FindUsers(fullName.Get(), users.Put()), S_OK);

        // Walk once, then First and GetMany again, stopping at the first failure.
        HRESULT failed = S_OK;
        std::string where;
        // Notes the first failure with the name of its call, and returns whether to go on, so that
        // calls can be chained with `&&`.
        const auto step = [&](HRESULT hr, const char* name) {
            if (failed == S_OK && FAILED(hr)) {
                failed = hr;
                where = name;
            }
            return SUCCEEDED(hr);
        };
        Ref<IIterator<IPackageUserInformation*>> iterator;
        boolean hasCurrent = 0;
        Ref<IPackageUserInformation> user;
        // The chain stops at the first failing call, so the order written here is the order of the
        // step numbers. For step 3, `First` and `HasCurrent` succeed, `Current` fails and
        // `MoveNext` is never called.
        if (step(users->First(iterator.Put()), "First") &&
            step(iterator->get_HasCurrent(&hasCurrent), "HasCurrent") &&
            step(iterator->get_Current(user.Put()), "Current") &&
            step(iterator->MoveNext(&hasCurrent), "MoveNext") &&
            step(users->First(iterator.Put()), "First")) {
            IPackageUserInformation* items[2] = {};
            // Starts at a count that a request for two items can't return, so the zero expected
            // after a failure must have been written by `GetMany`.
            UINT32 actual = 9;
            if (step(iterator->GetMany(2, items, &actual), "GetMany")) {
                // `GetMany` gives the caller a reference to each item it returns; without these
                // releases the live object check in `TearDown` would fail.
                for (UINT32 i = 0; i < actual; ++i) items[i]->Release();
            } else {
                EXPECT_EQ(actual, 0u);
            }
        }
        // If the planned failure never came, `failed` would still be `S_OK` and `where` empty, so
        // both checks would report it.
        EXPECT_EQ(failed, static_cast<HRESULT>(0x80070015)) << "step " << c.step;
        EXPECT_EQ(where, c.failing) << "step " << c.step;
    }
}

TEST_F(QueryPackageManager, IteratorAnswersGetManyAndRefusesTheCurrentPastTheEnd) {
    const Name fullName(
        Seed(u"Contoso.Notes", {control::kDefaultCurrentUser, control::kDefaultOtherUser}));
    auto manager = Manager();
    // Declared outside the block so that it outlives the test's own reference to the collection.
    Ref<IIterator<IPackageUserInformation*>> iterator;
    {
        Ref<IIterable<IPackageUserInformation*>> users;
        ASSERT_EQ(manager->FindUsers(fullName.Get(), users.Put()), S_OK);
        ASSERT_EQ(users->First(iterator.Put()), S_OK);
    }  // the iterator keeps its collection alive

    IPackageUserInformation* items[3] = {};
    UINT32 actual = 0;
    // Three are asked for and two exist: the call still succeeds, and `actual` tells how many
    // slots were filled.
    ASSERT_EQ(iterator->GetMany(3, items, &actual), S_OK);
    // Fatal on purpose, because the lines below use both items.
    ASSERT_EQ(actual, 2u);
    EXPECT_EQ(SidOf(items[0]), control::kDefaultCurrentUser);
    EXPECT_EQ(SidOf(items[1]), control::kDefaultOtherUser);
    items[0]->Release();
    items[1]->Release();

    // Starts as true, so that the false expected next must come from the call.
    boolean hasCurrent = 1;
    EXPECT_EQ(iterator->get_HasCurrent(&hasCurrent), S_OK);
    EXPECT_EQ(hasCurrent, 0);
    // Moving on past the end is no error and just answers false again; only reading the current
    // element there fails.
    EXPECT_EQ(iterator->MoveNext(&hasCurrent), S_OK);
    EXPECT_EQ(hasCurrent, 0);
    Ref<IPackageUserInformation> user;
    EXPECT_EQ(iterator->get_Current(user.Put()), E_BOUNDS);
    EXPECT_EQ(user.Get(), nullptr);
}

TEST_F(QueryPackageManager, PackageObjectTellsItsIdentity) {
    control::PackageSeed seed;
    seed.name = u"Contoso.Runtime";
    seed.publisher = u"CN=Contoso";
    seed.version = 0x0002000100030004ull;
    seed.architecture = PROCESSOR_ARCHITECTURE_AMD64;
    seed.isFramework = true;
    seed.registeredFor = {control::kDefaultCurrentUser};
    const Name fullName(control::SeedPackage(seed));
    auto manager = Manager();
    Ref<IPackage> package;
    ASSERT_EQ(manager->FindPackageByPackageFullName(fullName.Get(), package.Put()), S_OK);
    ASSERT_NE(package.Get(), nullptr);

    boolean isFramework = 0;
    EXPECT_EQ(package->get_IsFramework(&isFramework), S_OK);
    EXPECT_EQ(isFramework, 1);
    Ref<IInspectable> id;
    ASSERT_EQ(package->get_Id(id.Put()), S_OK);
    Ref<IPackageId> view;
    ASSERT_EQ(
        id->QueryInterface(kelvo::abi::kIid<IPackageId>, reinterpret_cast<void**>(view.Put())),
        S_OK);
    // Reused for each property; `TakeText` deletes the string before the next call overwrites the
    // handle.
    HSTRING text = nullptr;
    ASSERT_EQ(view->get_Name(&text), S_OK);
    EXPECT_EQ(TakeText(text), "Contoso.Runtime");
    ASSERT_EQ(view->get_Publisher(&text), S_OK);
    EXPECT_EQ(TakeText(text), "CN=Contoso");
    ASSERT_EQ(view->get_FullName(&text), S_OK);
    const std::string full = TakeText(text);
    EXPECT_EQ(full, standin::Utf8(fullName.Get()));
    ASSERT_EQ(view->get_PublisherId(&text), S_OK);
    const std::string publisherId = TakeText(text);
    // The publisher identifier is taken from the object and not written out, so this checks that
    // the names agree with each other. The two underscores after `x64` enclose the empty resource
    // identifier.
    EXPECT_EQ(full, "Contoso.Runtime_2.1.3.4_x64__" + publisherId);
    ASSERT_EQ(view->get_FamilyName(&text), S_OK);
    // The family name is the full name without version, architecture and resource identifier.
    EXPECT_EQ(TakeText(text), "Contoso.Runtime_" + publisherId);
    standin::classes::PackageVersion version{};
    ASSERT_EQ(view->get_Version(&version), S_OK);
    EXPECT_EQ(version.major, 2);
    EXPECT_EQ(version.minor, 1);
    EXPECT_EQ(version.build, 3);
    EXPECT_EQ(version.revision, 4);
    INT32 architecture = 0;
    ASSERT_EQ(view->get_Architecture(&architecture), S_OK);
    // 9 is the value of `PROCESSOR_ARCHITECTURE_AMD64`, the architecture seeded above and shown as
    // `x64` in the full name.
    EXPECT_EQ(architecture, 9);
}

}  // namespace
