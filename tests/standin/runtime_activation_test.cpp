#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <string>

#include <platform_sdk.h>

#include "platform/abi/foundation.h"
#include "platform/abi/launcher.h"
#include "runtime/runtime.h"
#include "runtime/trace.h"
#include "standin/control.h"

namespace {

namespace control = standin::control;

class RuntimeActivation : public ::testing::Test {
protected:
    void SetUp() override { standin::runtime::Reset(); }
    void TearDown() override { standin::runtime::Reset(); }

    // Wraps the class name in an HSTRING for the one call and deletes it whatever the result, so
    // failing activations do not leak the string. The default interface is the plain activation
    // factory.
    static HRESULT Activate(const std::u16string& className, void** factory,
                            const GUID& iid = kelvo::abi::kIid<IActivationFactory>) {
        HSTRING name = nullptr;
        EXPECT_EQ(standin::MakeString(className, &name), S_OK);
        const HRESULT result = RoGetActivationFactory(name, iid, factory);
        WindowsDeleteString(name);
        return result;
    }

    // The restricted description on the thread, or "<none>".
    static std::u16string TakeMessage() {
        IRestrictedErrorInfo* info = nullptr;
        if (GetRestrictedErrorInfo(&info) != S_OK) return u"<none>";
        BSTR description = nullptr;
        BSTR restricted = nullptr;
        BSTR sid = nullptr;
        HRESULT error = S_OK;
        info->GetErrorDetails(&description, &error, &restricted, &sid);
        info->Release();
        // SysStringLen gives 0 for a null BSTR, so a missing text becomes an empty string. The
        // length is passed along because a BSTR may contain NULs.
        std::u16string message(restricted == nullptr ? u"" : restricted, SysStringLen(restricted));
        SysFreeString(description);
        SysFreeString(restricted);
        return message;
    }
};

// A class with the interface to ask its factory for. PackageManager is created through the plain
// activation factory, while the Uri and Launcher classes are reached through interfaces of their
// own.
struct ClassCase {
    const char16_t* name;
    GUID factoryIid;
};

TEST_F(RuntimeActivation, EachClassGivesItsOwnFactory) {
    const ClassCase cases[] = {
        {u"Windows.Foundation.Uri", kelvo::abi::kIid<kelvo::abi::IUriRuntimeClassFactory>},
        {u"Windows.Management.Deployment.PackageManager", kelvo::abi::kIid<IActivationFactory>},
        {u"Windows.System.Launcher", kelvo::abi::kIid<kelvo::abi::ILauncherStatics>},
    };
    // Taken before the first activation; the same count at the end shows that one Release per
    // factory gives everything back.
    const long objectsBefore = control::LiveObjects();
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(standin::Utf8(std::u16string_view(c.name)));
        void* factory = nullptr;
        ASSERT_EQ(Activate(c.name, &factory, c.factoryIid), S_OK);
        ASSERT_NE(factory, nullptr);
        // Each COM interface begins with the IUnknown methods, so the untyped pointer can be
        // released this way whichever interface was asked for.
        static_cast<IUnknown*>(factory)->Release();
    }
    EXPECT_EQ(control::LiveObjects(), objectsBefore);
}

TEST_F(RuntimeActivation, UnknownClassIsNotRegistered) {
    // Starts as a non-null value (its own address), so that null afterwards proves the failing
    // call wrote to it.
    void* factory = &factory;
    EXPECT_EQ(Activate(u"Windows.Foundation.Nothing", &factory), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(TakeMessage(), u"Class not registered");
    // A failed activation is logged too, with the class name as its only argument; the interface
    // id is not recorded.
    const std::vector<control::CallRecord> calls = control::CallsOf("RoGetActivationFactory");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, std::vector<std::string>{"Windows.Foundation.Nothing"});
}

TEST_F(RuntimeActivation, WithdrawnClassIsNotRegistered) {
    // The same class activates in the first test, so the refusal here comes from the withdrawal
    // alone.
    control::WithdrawClass(u"Windows.System.Launcher");
    void* factory = &factory;
    EXPECT_EQ(Activate(u"Windows.System.Launcher", &factory), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(factory, nullptr);
}

TEST_F(RuntimeActivation, PlannedFaultComesBeforeTheClassTable) {
    // Plans the fault for the first call. The Uri class exists, so this code and message can only
    // come from the plan.
    control::FailCall("RoGetActivationFactory", 1, E_OUTOFMEMORY, u"planned");
    void* factory = &factory;
    EXPECT_EQ(Activate(u"Windows.Foundation.Uri", &factory), E_OUTOFMEMORY);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(TakeMessage(), u"planned");
}

TEST(RuntimeModules, Kernel32HandsOutTheIdentityRoutinesUnlessWithdrawn) {
    standin::runtime::Reset();
    // The three spellings show that case does not matter and that the .dll ending may be left out.
    HMODULE kernel32 = GetModuleHandleW(u"KERNEL32.dll");
    ASSERT_NE(kernel32, nullptr);
    EXPECT_EQ(GetModuleHandleW(u"kernel32"), kernel32);
    EXPECT_EQ(GetModuleHandleW(u"Kernel32.DLL"), kernel32);
    // Near misses: a name cut short, one with a letter too many, another extension and the empty
    // name must not match by prefix.
    for (const char16_t* other : {u"user32.dll", u"kernel3", u"kernel32.dl", u"kernel32.dllx",
                                  u"kernel32x", u"", u"kernel32.exe"}) {
        // The lengths are 10, 7, 11, 13, 9, 0 and 12, all different, so the number tells which
        // name failed.
        SCOPED_TRACE(std::u16string_view(other).size());
        EXPECT_EQ(GetModuleHandleW(other), nullptr);
    }

    // The lookup must give the very function this test is linked with, not merely some non-null
    // address.
    EXPECT_EQ(GetProcAddress(kernel32, "PackageFullNameFromId"),
              reinterpret_cast<FARPROC>(&PackageFullNameFromId));
    EXPECT_EQ(GetProcAddress(kernel32, "PackageFamilyNameFromId"),
              reinterpret_cast<FARPROC>(&PackageFamilyNameFromId));
    EXPECT_EQ(GetProcAddress(kernel32, "NoSuchRoutine"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    control::WithdrawRoutine("PackageFamilyNameFromId");
    // The failed lookup above left the same error code behind; without clearing it the next check
    // could pass on the old value.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(kernel32, "PackageFamilyNameFromId"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_NE(GetProcAddress(kernel32, "PackageFullNameFromId"), nullptr);
    standin::runtime::Reset();
}

TEST(RuntimeModules, AnAddressInsideAModuleNamesItWithOrWithoutAPin) {
    // A routine of the C library: its shared object is the module.
    const auto inside = reinterpret_cast<PCWSTR>(reinterpret_cast<std::uintptr_t>(&std::free));
    // The dynamic loader's own answer serves as the reference: the handle must be the base address
    // of the shared object that contains the routine.
    Dl_info expected{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(inside), &expected), 0);
    for (const DWORD flags :
         {GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT}) {
        HMODULE module = nullptr;
        EXPECT_TRUE(GetModuleHandleExW(flags, inside, &module)) << flags;
        EXPECT_EQ(module, expected.dli_fbase) << flags;
    }

    // Without the address flag the second argument is read as a name, and the handle is the one
    // GetModuleHandleW gives.
    HMODULE kernel32 = nullptr;
    EXPECT_TRUE(GetModuleHandleExW(0, u"kernel32.dll", &kernel32));
    EXPECT_EQ(kernel32, GetModuleHandleW(u"kernel32.dll"));
}

TEST(RuntimeModules, GetModuleHandleExRefusesWhatThePlatformRefuses) {
    // An address on the stack lies in no loaded module.
    const int onTheStack = 0;
    const auto nowhere = reinterpret_cast<PCWSTR>(&onTheStack);
    const auto inside = reinterpret_cast<PCWSTR>(reinterpret_cast<std::uintptr_t>(&std::free));
    struct Case {
        const char* what;
        DWORD flags;
        PCWSTR name;
        DWORD error;
    };
    const Case cases[] = {
        {"pin and unchanged count at once",
         GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN |
             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
         inside, ERROR_INVALID_PARAMETER},
        {"an unknown flag", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | 0x100, inside,
         ERROR_INVALID_PARAMETER},
        {"an address in no module", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, nowhere,
         ERROR_MOD_NOT_FOUND},
        {"a module the stand-in does not have", 0, u"user32.dll", ERROR_MOD_NOT_FOUND},
    };
    for (const Case& c : cases) {
        int written = 0;
        HMODULE module = &written;  // the routine sets it to null
        // Two cases in a row expect the same code, so the last error is cleared before each call.
        SetLastError(0);
        EXPECT_FALSE(GetModuleHandleExW(c.flags, c.name, &module)) << c.what;
        EXPECT_EQ(module, nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    SetLastError(0);
    // The address is a good one here; only the missing place for the result makes the call fail.
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, inside, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
