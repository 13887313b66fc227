/*
 * A caller that declares kelvoInstallPackage itself, without __declspec(dllimport), as code
 * written without kelvo.h does: the compiler then references _kelvoInstallPackage, which the
 * import library resolves to its jump stub into KELVO.dll (kelvo_linked.c's calls take the
 * __imp__ pointer instead).
 */
#include <stddef.h>
#include <stdint.h>

uint32_t __cdecl kelvoInstallPackage(const wchar_t* packageUri,
                                     const wchar_t* const* dependencyPackageUris,
                                     int32_t deploymentOptions, uint32_t* errorCode,
                                     wchar_t** errorText);

uint32_t __cdecl install_through_stub(const wchar_t* packageUri, uint32_t* errorCode,
                                      wchar_t** errorText) {
    return kelvoInstallPackage(packageUri, 0, 0, errorCode, errorText);
}
