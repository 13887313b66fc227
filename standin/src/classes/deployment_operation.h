// Deployment operations (IAsyncOperationWithProgress<DeploymentResult, DeploymentProgress>)
// and their DeploymentResult.
#pragma once

#include "classes/async_operation.h"

namespace standin::classes {

// What a finished deployment reports. Both values are set by the constructor and the getters only
// read them, so calls from several threads need no lock.
class DeploymentResult final
    : public Object<DeploymentResult, kelvo::abi::IDeploymentResult, IAgileObject> {
public:
    static constexpr const char16_t* kRuntimeClassName =
        u"Windows.Management.Deployment.DeploymentResult";

    // Takes the text by value so that GetResults can move its copy in without a second allocation.
    DeploymentResult(std::u16string errorText, HRESULT extendedErrorCode)
        : errorText_(std::move(errorText)), extendedErrorCode_(extendedErrorCode) {}

    HRESULT STDMETHODCALLTYPE get_ErrorText(HSTRING* value) override;
    HRESULT STDMETHODCALLTYPE get_ActivityId(GUID* value) override;
    HRESULT STDMETHODCALLTYPE get_ExtendedErrorCode(HRESULT* value) override;

private:
    std::u16string errorText_;
    HRESULT extendedErrorCode_;
};

// Adds to the shared AsyncOperation base what a deployment needs: a progress handler that it keeps
// alive, and results handed out as an IDeploymentResult object.
class DeploymentOperation final
    : public AsyncOperation<DeploymentOperation, kelvo::abi::IDeploymentOperation,
                            kelvo::abi::IDeploymentCompletedHandler> {
public:
    // The Windows Runtime name of a generic type: the digit after the backtick counts the type
    // arguments, here two, the result and the progress.
    static constexpr const char16_t* kRuntimeClassName =
        u"Windows.Foundation.IAsyncOperationWithProgress`2<Windows.Management.Deployment."
        u"DeploymentResult, Windows.Management.Deployment.DeploymentProgress>";
    static constexpr const char* kInterfaceName = "IDeploymentOperation";

    HRESULT STDMETHODCALLTYPE
    put_Progress(kelvo::abi::IDeploymentProgressHandler* handler) override;
    HRESULT STDMETHODCALLTYPE
    get_Progress(kelvo::abi::IDeploymentProgressHandler** handler) override;
    HRESULT STDMETHODCALLTYPE GetResults(kelvo::abi::IDeploymentResult** results) override;

    ~DeploymentOperation() override;

private:
    // Holds one reference while not null. put_Progress exchanges it and the destructor releases
    // it, so any other code that changes this field must keep that balance.
    kelvo::abi::IDeploymentProgressHandler* progress_ = nullptr;
};

// The operation behind a URI launch. Its result is the outcome's launchResult as a boolean, so
// unlike a deployment it makes no result object and keeps no progress handler.
class LaunchOperation final : public AsyncOperation<LaunchOperation, kelvo::abi::ILaunchOperation,
                                                    kelvo::abi::ILaunchCompletedHandler> {
public:
    static constexpr const char16_t* kRuntimeClassName =
        u"Windows.Foundation.IAsyncOperation`1<Boolean>";
    static constexpr const char* kInterfaceName = "ILaunchOperation";

    HRESULT STDMETHODCALLTYPE GetResults(boolean* results) override;
};

}  // namespace standin::classes
