// Windows.System.Launcher and the launch operation, IAsyncOperation<Boolean>.
#pragma once

#include "platform/abi/foundation.h"

namespace kelvo::abi {

// Models launching a file or URI as an asynchronous operation with a Boolean result. The statics
// interface starts a launch and returns an operation; WaitForCompletion attaches the completion
// delegate to it and blocks on an event; the outcome is then read from the operation. The types
// name each other, so the operation is declared ahead of its delegate.
struct ILaunchOperation;

using ILaunchCompletedHandler = IAsyncDelegate<ILaunchOperation, AsyncStatus>;
KELVO_ABI_IID(ILaunchCompletedHandler, 0xc1d3d1a2, 0xae17, 0x5a5f, 0xb5, 0xa2, 0xbd, 0xcc, 0x88,
              0x44, 0x88, 0x9a);

// Has no progress slots, so put_Completed is slot 6 here but slot 8 in IDeploymentOperation. The
// two are not interchangeable, although AttachAndWait serves both as a template.
struct ILaunchOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(ILaunchCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(ILaunchCompletedHandler** handler) = 0;
    // The Boolean says whether the launch took place, separately from the HRESULT;
    // CollectLaunchResult reports Success for a completed operation whichever value it has.
    virtual HRESULT STDMETHODCALLTYPE GetResults(boolean* results) = 0;

protected:
    ~ILaunchOperation() = default;
};
KELVO_ABI_IID(ILaunchOperation, 0xcdb5efb3, 0x5788, 0x509d, 0x9b, 0xe1, 0x71, 0xcc, 0xb8, 0xa3,
              0x36, 0x2a);

// Static methods of the class, so the activation factory itself implements this interface and no
// launcher object is created.
struct ILauncherStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE LaunchFileAsync(IInspectable* file,
                                                      ILaunchOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE LaunchFileWithOptionsAsync(IInspectable* file,
                                                                 IInspectable* options,
                                                                 ILaunchOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE LaunchUriAsync(IUriRuntimeClass* uri,
                                                     ILaunchOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE LaunchUriWithOptionsAsync(IUriRuntimeClass* uri,
                                                                IInspectable* options,
                                                                ILaunchOperation** operation) = 0;

protected:
    ~ILauncherStatics() = default;
};
KELVO_ABI_IID(ILauncherStatics, 0x277151c3, 0x9e3e, 0x42f6, 0x91, 0xa4, 0x5d, 0xfd, 0xeb, 0x23,
              0x24, 0x51);

inline constexpr Char kLauncherClassName[] = KELVO_TEXT("Windows.System.Launcher");

}  // namespace kelvo::abi
