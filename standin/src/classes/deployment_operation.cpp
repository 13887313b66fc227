/*
 * Implements the getters of a deployment's result and the methods that deployment and launch
 * operations do not share. Each interface method goes through Enter before it checks its
 * out-pointer, so a failure from Enter wins over E_POINTER. Both GetResults methods ask
 * ResultsReady for the outcome, then turn it into a DeploymentResult object or a plain boolean.
 */
#include "classes/deployment_operation.h"

#include "classes/guarded_call.h"
#include "runtime/trace.h"

namespace standin::classes {

HRESULT DeploymentResult::get_ErrorText(HSTRING* value) {
    if (HRESULT hr = Enter("IDeploymentResult.get_ErrorText"); FAILED(hr)) return hr;
    if (value == nullptr) return E_POINTER;
    return MakeString(errorText_, value);
}

// Answers the all-zero GUID for every result, whatever the deployment did.
HRESULT DeploymentResult::get_ActivityId(GUID* value) {
    if (HRESULT hr = Enter("IDeploymentResult.get_ActivityId"); FAILED(hr)) return hr;
    if (value == nullptr) return E_POINTER;
    *value = GUID{};
    return S_OK;
}

HRESULT DeploymentResult::get_ExtendedErrorCode(HRESULT* value) {
    if (HRESULT hr = Enter("IDeploymentResult.get_ExtendedErrorCode"); FAILED(hr)) return hr;
    if (value == nullptr) return E_POINTER;
    *value = extendedErrorCode_;
    return S_OK;
}

// Gives back the reference that put_Progress took on the last handler.
DeploymentOperation::~DeploymentOperation() {
    if (progress_ != nullptr) progress_->Release();
}

// Progress is accepted and kept, but the stand-in reports none.
HRESULT DeploymentOperation::put_Progress(kelvo::abi::IDeploymentProgressHandler* handler) {
    if (HRESULT hr = Enter(Name("put_Progress")); FAILED(hr)) return hr;
    // The new handler gains its reference before the old one loses its own. Setting the same
    // handler twice could otherwise destroy it between the two calls. A null handler just clears
    // the stored one.
    if (handler != nullptr) handler->AddRef();
    if (progress_ != nullptr) progress_->Release();
    progress_ = handler;
    return S_OK;
}

HRESULT DeploymentOperation::get_Progress(kelvo::abi::IDeploymentProgressHandler** handler) {
    if (HRESULT hr = Enter(Name("get_Progress")); FAILED(hr)) return hr;
    if (handler == nullptr) return E_POINTER;
    *handler = progress_;
    // The caller gets a reference of its own to release. With no handler set, the answer is null
    // and still S_OK.
    if (progress_ != nullptr) progress_->AddRef();
    return S_OK;
}

HRESULT DeploymentOperation::GetResults(kelvo::abi::IDeploymentResult** results) {
    if (HRESULT hr = Enter(Name("GetResults")); FAILED(hr)) return hr;
    if (results == nullptr) return E_POINTER;
    *results = nullptr;
    // Copying the outcome's text can throw, and the guard turns that into a failure code.
    return GuardedCall([&] {
        HRESULT refusal = S_OK;
        Outcome outcome;
        if (!ResultsReady(refusal, outcome)) return refusal;  // copies the outcome's text
        // Each successful call builds a new result object from its own copy of the outcome, so
        // moving the text out of that copy takes nothing from the operation.
        auto* result =
            MakeObject<DeploymentResult>(std::move(outcome.errorText), outcome.extendedErrorCode);
        if (result == nullptr) return OriginateWithSystemText(E_OUTOFMEMORY);
        *results = result;
        return S_OK;
    });
}

HRESULT LaunchOperation::GetResults(boolean* results) {
    if (HRESULT hr = Enter(Name("GetResults")); FAILED(hr)) return hr;
    if (results == nullptr) return E_POINTER;
    HRESULT refusal = S_OK;
    Outcome outcome;
    // A refused call returns the refusal's code and leaves *results unwritten.
    if (!ResultsReady(refusal, outcome)) return refusal;
    *results = outcome.launchResult ? 1 : 0;
    return S_OK;
}

}  // namespace standin::classes
