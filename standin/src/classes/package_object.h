// The objects that the package manager's queries hand out: "Windows.ApplicationModel.Package"
// (with its PackageId) for a package of the repository, and
// "Windows.Management.Deployment.PackageUserInformation" for a user who has a package; and the
// collections of them.
#pragma once

#include <cstdint>
#include <string>

#include "classes/collection.h"
#include "platform/abi/deployment.h"
#include "repository/repository.h"

namespace standin::classes {

// Windows.ApplicationModel.PackageVersion.
struct PackageVersion {
    std::uint16_t major;
    std::uint16_t minor;
    std::uint16_t build;
    std::uint16_t revision;
};

// Windows.ApplicationModel.IPackageId, the view that IPackage.get_Id answers.
struct IPackageId : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Name(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Version(PackageVersion* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Architecture(INT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResourceId(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Publisher(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PublisherId(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FullName(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FamilyName(HSTRING* value) = 0;

protected:
    ~IPackageId() = default;
};

inline constexpr kelvo::abi::PackageInstallState kPackageInstallStateInstalled = 2;

// A new package object (one reference, for the caller), or null when memory ran out; copying
// the record may throw std::bad_alloc.
kelvo::abi::IPackage* MakePackageObject(const repository::Package& package);

// A new package user information object (one reference, for the caller) that takes over the
// identifier, or null when memory ran out.
kelvo::abi::IPackageUserInformation* MakePackageUserInformation(
    std::u16string userSecurityId, kelvo::abi::PackageInstallState installState);

struct PackageCollectionTraits {
    using Interface = kelvo::abi::IPackage;
    static constexpr const char16_t* kIterableName =
        u"Windows.Foundation.Collections.IIterable`1<Windows.ApplicationModel.Package>";
    static constexpr const char16_t* kIteratorName =
        u"Windows.Foundation.Collections.IIterator`1<Windows.ApplicationModel.Package>";
};

struct PackageUserCollectionTraits {
    using Interface = kelvo::abi::IPackageUserInformation;
    static constexpr const char16_t* kIterableName =
        u"Windows.Foundation.Collections.IIterable`1<"
        u"Windows.Management.Deployment.PackageUserInformation>";
    static constexpr const char16_t* kIteratorName =
        u"Windows.Foundation.Collections.IIterator`1<"
        u"Windows.Management.Deployment.PackageUserInformation>";
};

}  // namespace standin::classes

namespace kelvo::abi {
KELVO_ABI_IID(standin::classes::IPackageId, 0x1adb665e, 0x37c7, 0x4790, 0x99, 0x80, 0xdd, 0x7a,
              0xe7, 0x4e, 0x8b, 0xb2);
}  // namespace kelvo::abi
