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

ComPtr<abi::IDeploymentResult> ResultsOf(abi::IDeploymentOperation* operation) {
    ComPtr<abi::IDeploymentResult> result;
    Check(operation->GetResults(result.Put()));
    return result;
}

// Read for its refusal only; the value is unused.
boolean ResultsOf(abi::ILaunchOperation* operation) {
    boolean launched = 0;
    Check(operation->GetResults(&launched));
    return launched;
}

const Char kEmptyText[] = {0};

// The status is read once, and the outcome follows from that value. An operation seen still
// running (collected after a timeout or a failed wait) may finish while it is collected: its
// results then come without an error code, and only its status, read again, tells a completion
// from a platform that answers for a running operation. `reportFailure(results, code)` writes
// the text of an operation in error or abandoned and names its status.
template <class Operation, class ReportFailure>
ResultCode Collect(Operation* operation, std::uint32_t* errorCode, Char** errorText,
                   ReportFailure&& reportFailure) {
    const abi::AsyncStatus status = StatusOf(operation);
    if (status == abi::AsyncStatus::Completed) return ResultCode::Success;
    if (status == abi::AsyncStatus::Canceled) {
        StoreErrorText(errorText, kEmptyText);
        return ResultCode::Canceled;
    }
    const auto results = ResultsOf(operation);
    const std::uint32_t code = ErrorCodeOf(operation);
    if (status == abi::AsyncStatus::Started && code == 0 &&
        StatusOf(operation) == abi::AsyncStatus::Completed)
        return ResultCode::Success;
    *errorCode = code;
    return reportFailure(results, code);
}

}  // namespace

ResultCode CollectDeploymentResult(abi::IDeploymentOperation* operation, std::uint32_t* errorCode,
                                   Char** errorText) {
    return Collect(operation, errorCode, errorText,
                   [errorText](const ComPtr<abi::IDeploymentResult>& result, std::uint32_t code) {
                       PlatformString text;
                       // No result object: no text to copy.
                       if (result) Check(result->get_ErrorText(text.Put()));
                       StoreErrorText(errorText, text.RawText());
                       return MapDeploymentError(code);
                   });
}

// No platform text is read for a launch.
ResultCode CollectLaunchResult(abi::ILaunchOperation* operation, std::uint32_t* errorCode,
                               Char** errorText) {
    return Collect(operation, errorCode, errorText, [errorText](boolean, std::uint32_t) {
        StoreErrorText(errorText, kEmptyText);
        return ResultCode::Failure;
    });
}

}  // namespace kelvo
