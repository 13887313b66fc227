/* The toolchain's own declarations of the interfaces that the library declares too, as read by
 * toolchain_vtables.c: each interface's id and the slot of each of its methods. */
#ifndef KELVO_TOOLCHAIN_VTABLES_H
#define KELVO_TOOLCHAIN_VTABLES_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    const char* method;
    unsigned slot;
} ToolchainSlot;

typedef struct {
    const GUID* iid;
    const ToolchainSlot* slots; /* the interface's own methods, after IUnknown (IInspectable) */
    unsigned slotCount;
} ToolchainInterface;

extern const ToolchainInterface kToolchainAsyncInfo;
extern const ToolchainInterface kToolchainAsyncOperationOfBoolean;
extern const ToolchainInterface kToolchainAsyncOperationCompletedHandlerOfBoolean;

extern const GUID* const kToolchainUnknownIid;
extern const GUID* const kToolchainInspectableIid;
extern const GUID* const kToolchainActivationFactoryIid;
extern const GUID* const kToolchainAgileObjectIid;

#ifdef __cplusplus
}
#endif

#endif
