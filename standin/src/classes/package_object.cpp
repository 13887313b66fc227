/*
 * Implements the read-only COM objects that describe a package, its identity and a user who has
 * it. Each object keeps its own copy of the data it was made from, and its getters go through
 * shared helpers that refuse a null result pointer, log the call, let a planned fault take the
 * place of the answer, and only then write the value. A package hands out its identity as a
 * separate object made on request. The two functions at the end are the way in for other code,
 * which sees interface pointers and not these classes.
 */
#include "classes/package_object.h"

#include <utility>

#include "classes/guarded_call.h"
#include "identity/name_composition.h"
#include "runtime/error_info.h"
#include "runtime/object.h"
#include "runtime/trace.h"

namespace standin::classes {
namespace {

using kelvo::abi::IPackage;
using kelvo::abi::IPackageUserInformation;
using kelvo::abi::PackageInstallState;

// Logs the getter `operation` and, unless a fault was planned for it, answers `text`.
HRESULT AnswerText(const char* operation, HSTRING* value, const std::u16string& text) {
    // The null check comes before Enter, so a call with a null pointer leaves no record and uses
    // up no planned fault.
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    // Making the string may run out of memory; the guard keeps such an exception from crossing the
    // COM boundary. The result was cleared before, so a failure leaves the null string.
    return GuardedCall([&] {
        if (HRESULT hr = Enter(operation); FAILED(hr)) return hr;
        return MakeString(text, value);
    });
}

// Value is deduced from both the pointer and the answer, so the two types have to agree exactly.
// That is why callers cast, for example to INT32 or boolean. On a planned fault the caller's
// variable is left untouched, not cleared.
template <class Value>
HRESULT AnswerValue(const char* operation, Value* value, Value answer) {
    if (value == nullptr) return E_POINTER;
    return GuardedCall([&] {
        if (HRESULT hr = Enter(operation); FAILED(hr)) return hr;
        *value = answer;
        return S_OK;
    });
}

// What the stand-in does not model (storage folders, dependency views) is refused.
HRESULT NotModelled(const char* operation, IInspectable** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return GuardedCall([&] {
        // A fault planned for the getter wins over E_NOTIMPL, so a plan can still choose another
        // error here.
        if (HRESULT hr = Enter(operation); FAILED(hr)) return hr;
        return OriginateWithSystemText(E_NOTIMPL);
    });
}

class PackageId final : public Object<PackageId, IPackageId, IAgileObject> {
public:
    static constexpr const char16_t* kRuntimeClassName = u"Windows.ApplicationModel.PackageId";

    explicit PackageId(repository::Package package) : package_(std::move(package)) {}

    HRESULT STDMETHODCALLTYPE get_Name(HSTRING* value) override {
        return AnswerText("IPackageId.get_Name", value, package_.name);
    }
    HRESULT STDMETHODCALLTYPE get_Version(PackageVersion* value) override {
        // The version is four 16-bit fields packed into 64 bits, major on top. Each cast keeps the
        // low 16 bits of the shifted value: 0x0001000200030004 shifted by 32 is 0x00010002, which
        // is cut to 2, and the whole reads as 1.2.3.4.
        const std::uint64_t v = package_.version;
        return AnswerValue(
            "IPackageId.get_Version", value,
            PackageVersion{static_cast<std::uint16_t>(v >> 48), static_cast<std::uint16_t>(v >> 32),
                           static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v)});
    }
    HRESULT STDMETHODCALLTYPE get_Architecture(INT32* value) override {
        return AnswerValue("IPackageId.get_Architecture", value,
                           static_cast<INT32>(package_.architecture));
    }
    HRESULT STDMETHODCALLTYPE get_ResourceId(HSTRING* value) override {
        return AnswerText("IPackageId.get_ResourceId", value, package_.resourceId);
    }
    HRESULT STDMETHODCALLTYPE get_Publisher(HSTRING* value) override {
        return AnswerText("IPackageId.get_Publisher", value, package_.publisher);
    }
    HRESULT STDMETHODCALLTYPE get_PublisherId(HSTRING* value) override {
        // The publisher id is computed while the arguments are prepared, before AnswerText sets up
        // its own guard. Without this outer guard an exception from that step would leave the
        // method.
        return GuardedCall([&] {
            return AnswerText("IPackageId.get_PublisherId", value,
                              identity::PublisherId(package_.publisher));
        });
    }
    HRESULT STDMETHODCALLTYPE get_FullName(HSTRING* value) override {
        return AnswerText("IPackageId.get_FullName", value, package_.fullName);
    }
    HRESULT STDMETHODCALLTYPE get_FamilyName(HSTRING* value) override {
        return AnswerText("IPackageId.get_FamilyName", value, package_.familyName);
    }

private:
    const repository::Package package_;
};

class Package final : public Object<Package, IPackage, IAgileObject> {
public:
    static constexpr const char16_t* kRuntimeClassName = u"Windows.ApplicationModel.Package";

    explicit Package(repository::Package package) : package_(std::move(package)) {}

    HRESULT STDMETHODCALLTYPE get_Id(IInspectable** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return GuardedCall([&] {
            if (HRESULT hr = Enter("IPackage.get_Id"); FAILED(hr)) return hr;
            // Each call makes a new object with its own copy of the record, so two calls give
            // different pointers and an id stays usable after its package is released.
            auto* id = MakeObject<PackageId>(package_);
            // The reference that the object was made with passes to the caller, so there is no
            // AddRef or Release here.
            if (id == nullptr) return OriginateWithSystemText(E_OUTOFMEMORY);
            *value = id->DefaultInterface();
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_InstalledLocation(IInspectable** value) override {
        return NotModelled("IPackage.get_InstalledLocation", value);
    }
    HRESULT STDMETHODCALLTYPE get_IsFramework(boolean* value) override {
        return AnswerValue("IPackage.get_IsFramework", value,
                           static_cast<boolean>(package_.isFramework ? 1 : 0));
    }
    HRESULT STDMETHODCALLTYPE get_Dependencies(IInspectable** value) override {
        return NotModelled("IPackage.get_Dependencies", value);
    }

private:
    // Being a const copy, the record does not follow later changes in the repository: the object
    // keeps describing the package as it was when the object was made.
    const repository::Package package_;
};

class PackageUserInformation final
    : public Object<PackageUserInformation, IPackageUserInformation, IAgileObject> {
public:
    static constexpr const char16_t* kRuntimeClassName =
        u"Windows.Management.Deployment.PackageUserInformation";

    PackageUserInformation(std::u16string userSecurityId, PackageInstallState installState)
        : userSecurityId_(std::move(userSecurityId)), installState_(installState) {}

    HRESULT STDMETHODCALLTYPE get_UserSecurityId(HSTRING* value) override {
        return AnswerText("IPackageUserInformation.get_UserSecurityId", value, userSecurityId_);
    }
    HRESULT STDMETHODCALLTYPE get_InstallState(PackageInstallState* value) override {
        return AnswerValue("IPackageUserInformation.get_InstallState", value, installState_);
    }

private:
    const std::u16string userSecurityId_;
    const PackageInstallState installState_;
};

}  // namespace

IPackage* MakePackageObject(const repository::Package& package) {
    // No guard stands here, so an exception from copying the record reaches the caller, who has to
    // be prepared for both that and null.
    auto* made = MakeObject<Package>(package);
    return made == nullptr ? nullptr : made->DefaultInterface();
}

IPackageUserInformation* MakePackageUserInformation(std::u16string userSecurityId,
                                                    PackageInstallState installState) {
    // The identifier is moved on into the object, which saves a second copy of the text.
    auto* made = MakeObject<PackageUserInformation>(std::move(userSecurityId), installState);
    return made == nullptr ? nullptr : made->DefaultInterface();
}

}  // namespace standin::classes
