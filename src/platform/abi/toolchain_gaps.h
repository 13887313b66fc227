// What a Windows toolchain's system headers may lack, declared as the platform declares it:
// Debian's mingw-w64 10 has no restricted error information (restrictederrorinfo.h,
// roerrorapi.h) and no E_BOUNDS. Where the toolchain has them, its own declarations are used.
#pragma once

#ifdef _WIN32
#include <oleauto.h>
#include <unknwn.h>
#include <windows.h>

#if __has_include(<restrictederrorinfo.h>)
#include <restrictederrorinfo.h>
#else
struct IRestrictedErrorInfo : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error,
                                                      BSTR* restrictedDescription,
                                                      BSTR* capabilitySid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) = 0;

protected:
    ~IRestrictedErrorInfo() = default;
};
#endif

#if __has_include(<roerrorapi.h>)
#include <roerrorapi.h>
#else
// Exported by the runtime's error api set (combase).
extern "C" DECLSPEC_IMPORT HRESULT WINAPI GetRestrictedErrorInfo(IRestrictedErrorInfo** errorInfo);
#endif

#ifndef E_BOUNDS
#define E_BOUNDS _HRESULT_TYPEDEF_(0x8000000BL)
#endif
#endif
