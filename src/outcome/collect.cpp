/*
 * Turns an operation, once waited for, into a result code and, where it failed, an error code and
 * text. Both collectors test for Completed, then for Canceled, and treat any other status as a
 * failure whose details they fetch from the operation.
 */
#include "outcome/collect.h"

#include "outcome/error_text.h"
#include "outcome/map_deployment_error.h"
#include "platform/com_ptr.h"
#include "platform/platform_string.h"

namespace kelvo {
namespace {

// The IAsyncInfo view is asked for at each use and released after it.
template <class Operation>
ComPtr<abi::IAsyncInfo> InfoOf(Operation* operation) {
    ComPtr<abi::IAsyncInfo> info;
    Check(operation->QueryInterface(abi::IidOf<abi::IAsyncInfo>(),
                                    reinterpret_cast<void**>(info.Put())));
    return info;
}

template <class Operation>
abi::AsyncStatus StatusOf(Operation* operation) {
    abi::AsyncStatus status = abi::AsyncStatus::Started;
    // The temporary pointer lives to the end of this statement, so the view is still held during
    // the call.
    Check(InfoOf(operation)->get_Status(&status));
    return status;
}

template <class Operation>
std::uint32_t ErrorCodeOf(Operation* operation) {
    HRESULT code = S_OK;
    Check(InfoOf(operation)->get_ErrorCode(&code));
    return static_cast<std::uint32_t>(code);
}

const Char kEmptyText[] = {0};

}  // namespace

ResultCode CollectDeploymentResult(abi::IDeploymentOperation* operation, std::uint32_t* errorCode,
                                   Char** errorText) {
    // Success returns with both out-parameters untouched, leaving whatever the frame or the body
    // put there.
    if (StatusOf(operation) == abi::AsyncStatus::Completed) return ResultCode::Success;
    // Cancellation stores an empty text but leaves errorCode alone.
    if (StatusOf(operation) == abi::AsyncStatus::Canceled) {
        StoreErrorText(errorText, kEmptyText);
        return ResultCode::Canceled;
    }
    // An operation still at Started, as after a failed wait, also comes this way.
    ComPtr<abi::IDeploymentResult> result;
    Check(operation->GetResults(result.Put()));
    *errorCode = ErrorCodeOf(operation);
    PlatformString text;
    if (result) Check(result->get_ErrorText(text.Put()));  // no result object: no text to copy
    StoreErrorText(errorText, text.RawText());
    // The mapping reads the code back through errorCode, so that must be written first.
    return MapDeploymentError(*errorCode);
}

ResultCode CollectLaunchResult(abi::ILaunchOperation* operation, std::uint32_t* errorCode,
                               Char** errorText) {
    if (StatusOf(operation) == abi::AsyncStatus::Completed) return ResultCode::Success;
    if (StatusOf(operation) == abi::AsyncStatus::Canceled) {
        StoreErrorText(errorText, kEmptyText);
        return ResultCode::Canceled;
    }
    boolean launched = 0;
    Check(operation->GetResults(&launched));  // read for its refusal only; the value is unused
    *errorCode = ErrorCodeOf(operation);
    // The launch result is only a boolean and carries no message, so the stored text is empty.
    StoreErrorText(errorText, kEmptyText);
    return ResultCode::Failure;
}

}  // namespace kelvo
