// The library's interface declarations against the Windows toolchain's own headers, for every
// interface that both declare: the same interface id, and each method in the same vtable slot.
// The stand-in implements our declarations, so only a comparison with another source can find
// a wrong id or a method out of place. The toolchain's side is read in C (toolchain_vtables.c);
// its collections are generic C++ templates without instance ids, compared here by slot only.
#include <gtest/gtest.h>

#include <windows.foundation.collections.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "declarations/toolchain_vtables.h"
#include "platform/abi/foundation.h"
#include "platform/abi/launcher.h"

namespace kelvo::abi {
namespace {

// The vtable slot of a virtual method, from its member pointer as GCC represents one: the
// slot's offset in bytes, plus one.
template <class Method>
unsigned SlotOf(Method method) {
    static_assert(sizeof(Method) == 2 * sizeof(std::uintptr_t), "not a GCC member pointer");
    std::uintptr_t representation[2];
    std::memcpy(representation, &method, sizeof representation);
    EXPECT_EQ(representation[0] % sizeof(void*), 1u) << "not a virtual method";
    return static_cast<unsigned>((representation[0] - 1) / sizeof(void*));
}

using Slots = std::vector<std::pair<std::string, unsigned>>;

Slots SlotsOf(const ToolchainInterface& theirs) {
    Slots slots;
    for (unsigned i = 0; i < theirs.slotCount; ++i)
        slots.emplace_back(theirs.slots[i].method, theirs.slots[i].slot);
    return slots;
}

std::string Text(const GUID& id) {
    wchar_t text[40] = {};
    StringFromGUID2(id, text, 40);
    return std::string(text, text + 38);
}

TEST(ToolchainDeclarations, BaseInterfacesHaveTheToolchainsIds) {
    EXPECT_EQ(Text(IidOf<IUnknown>()), Text(*kToolchainUnknownIid));
    EXPECT_EQ(Text(IidOf<IInspectable>()), Text(*kToolchainInspectableIid));
    EXPECT_EQ(Text(IidOf<IActivationFactory>()), Text(*kToolchainActivationFactoryIid));
    EXPECT_EQ(Text(IidOf<IAgileObject>()), Text(*kToolchainAgileObjectIid));
}

TEST(ToolchainDeclarations, AsyncInterfacesHaveTheToolchainsIdsAndSlots) {
    const struct {
        const char* name;
        GUID ours;
        Slots ourSlots;
        const ToolchainInterface& theirs;
    } interfaces[] = {
        {"IAsyncInfo",
         IidOf<IAsyncInfo>(),
         {{"get_Id", SlotOf(&IAsyncInfo::get_Id)},
          {"get_Status", SlotOf(&IAsyncInfo::get_Status)},
          {"get_ErrorCode", SlotOf(&IAsyncInfo::get_ErrorCode)},
          {"Cancel", SlotOf(&IAsyncInfo::Cancel)},
          {"Close", SlotOf(&IAsyncInfo::Close)}},
         kToolchainAsyncInfo},
        {"IAsyncOperation<Boolean>",
         IidOf<ILaunchOperation>(),
         {{"put_Completed", SlotOf(&ILaunchOperation::put_Completed)},
          {"get_Completed", SlotOf(&ILaunchOperation::get_Completed)},
          {"GetResults", SlotOf(&ILaunchOperation::GetResults)}},
         kToolchainAsyncOperationOfBoolean},
        {"AsyncOperationCompletedHandler<Boolean>",
         IidOf<ILaunchCompletedHandler>(),
         {{"Invoke", SlotOf(&ILaunchCompletedHandler::Invoke)}},
         kToolchainAsyncOperationCompletedHandlerOfBoolean},
    };
    for (const auto& compared : interfaces) {
        SCOPED_TRACE(compared.name);
        EXPECT_EQ(Text(compared.ours), Text(*compared.theirs.iid));
        EXPECT_EQ(compared.ourSlots, SlotsOf(compared.theirs));
    }
}

TEST(ToolchainDeclarations, CollectionsHaveTheToolchainsSlots) {
    using TheirIterator = ABI::Windows::Foundation::Collections::IIterator<HSTRING>;
    using TheirIterable = ABI::Windows::Foundation::Collections::IIterable<HSTRING>;
    using OurIterator = IIterator<HSTRING>;
    using OurIterable = IIterable<HSTRING>;
    const Slots ours = {{"get_Current", SlotOf(&OurIterator::get_Current)},
                        {"get_HasCurrent", SlotOf(&OurIterator::get_HasCurrent)},
                        {"MoveNext", SlotOf(&OurIterator::MoveNext)},
                        {"GetMany", SlotOf(&OurIterator::GetMany)},
                        {"First", SlotOf(&OurIterable::First)}};
    const Slots theirs = {{"get_Current", SlotOf(&TheirIterator::get_Current)},
                          {"get_HasCurrent", SlotOf(&TheirIterator::get_HasCurrent)},
                          {"MoveNext", SlotOf(&TheirIterator::MoveNext)},
                          {"GetMany", SlotOf(&TheirIterator::GetMany)},
                          {"First", SlotOf(&TheirIterable::First)}};
    EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace kelvo::abi
