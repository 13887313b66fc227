// A host that loads the library, calls it and unloads it while an operation is still running:
// the platform runs the library's completion handler and releases its objects later, so the
// library must still be mapped then. The suite loads the library itself and never links it.
#include <cstdint>

#include "support/platform_test.h"
#include "unload/library_loader.h"

namespace kelvo::testing {
namespace {

using standin::control::OperationPlan;

// Lets the virtual clock run on past every planned operation and the platform finish its work.
void RunTheClockOn() {
    HANDLE other = CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(WaitForSingleObject(other, 60000), WAIT_TIMEOUT);
    CloseHandle(other);
    standin::control::WaitForIdle();
}

class LibraryUnloadTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        standin::control::UseVirtualClock();
    }
};

TEST_F(LibraryUnloadTest, LateCompletionAfterTheHostUnloadedTheLibraryEndsCleanly) {
    // Finishes a millisecond after the ten-minute wait, without honouring the cancel.
    OperationPlan plan;
    plan.outcome = standin::control::Outcome::Complete;
    plan.timing = standin::control::Timing::After;
    plan.delayMs = 600001;
    plan.honourCancel = false;
    standin::control::PlanOperation("AddPackageAsync", plan);

    void* library = LoadLibraryFile();
    ASSERT_NE(library, nullptr);
    using Install = decltype(&kelvoInstallPackage);
    const auto install = reinterpret_cast<Install>(FindEntryPoint(library, "kelvoInstallPackage"));
    ASSERT_NE(install, nullptr);
    // A dependency too, so that the platform also holds a list of the library's.
    const kelvoChar* dependencies[] = {u"file:///opt/packages/framework.msix", nullptr};
    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
    EXPECT_EQ(install(u"file:///opt/packages/app.msix", dependencies, 0, &errorCode, &errorText),
              KELVO_FAILURE);
    FreeText(errorText);
    EXPECT_EQ(standin::control::RunningOperations(), 1);
    ASSERT_TRUE(UnloadLibrary(library));

    RunTheClockOn();

    EXPECT_EQ(standin::control::RunningOperations(), 0);
    EXPECT_EQ(standin::control::OpenHandles(), 0) << "open handles";
    EXPECT_EQ(standin::control::LiveStrings(), 0) << "live platform strings";
    EXPECT_EQ(standin::control::LiveObjects(), 0) << "live runtime objects";
    EXPECT_TRUE(LibraryStillMapped()) << "the library stays mapped once it has been used";
}

}  // namespace
}  // namespace kelvo::testing
