/* Read in C, the toolchain's headers give each interface's vtable as a structure of function
 * pointers in slot order, so offsetof gives every method's slot; INITGUID makes them define
 * the interface ids here. */
#include <initguid.h>

#include <activation.h>
#include <windows.foundation.h>

#include <stddef.h>

#include "declarations/toolchain_vtables.h"

/* The byte offset divided by the pointer size is the slot: with 8-byte pointers, get_Id at offset
   48 is slot 6. The spelled name is compared as well, so it must match the string in the C++ test. */
#define SLOT(vtable, method) {#method, (unsigned)(offsetof(vtable, method) / sizeof(void*))}
/* Takes an array only; a pointer would compile and give a wrong count. */
#define COUNT(slots) (unsigned)(sizeof(slots) / sizeof((slots)[0]))

/* Rows stand in the order of the C++ test's list, because the two lists are compared element by
   element. */
static const ToolchainSlot kAsyncInfoSlots[] = {
    SLOT(IAsyncInfoVtbl, get_Id),        SLOT(IAsyncInfoVtbl, get_Status),
    SLOT(IAsyncInfoVtbl, get_ErrorCode), SLOT(IAsyncInfoVtbl, Cancel),
    SLOT(IAsyncInfoVtbl, Close),
};
const ToolchainInterface kToolchainAsyncInfo = {&IID_IAsyncInfo, kAsyncInfoSlots,
                                                COUNT(kAsyncInfoSlots)};

static const ToolchainSlot kAsyncOperationOfBooleanSlots[] = {
    SLOT(__FIAsyncOperation_1_booleanVtbl, put_Completed),
    SLOT(__FIAsyncOperation_1_booleanVtbl, get_Completed),
    SLOT(__FIAsyncOperation_1_booleanVtbl, GetResults),
};
const ToolchainInterface kToolchainAsyncOperationOfBoolean = {
    &IID___FIAsyncOperation_1_boolean, kAsyncOperationOfBooleanSlots,
    COUNT(kAsyncOperationOfBooleanSlots)};

/* This interface derives straight from IUnknown, so Invoke is slot 3, while the two above start at
   6, behind IInspectable's methods. */
static const ToolchainSlot kAsyncOperationCompletedHandlerOfBooleanSlots[] = {
    SLOT(__FIAsyncOperationCompletedHandler_1_booleanVtbl, Invoke),
};
const ToolchainInterface kToolchainAsyncOperationCompletedHandlerOfBoolean = {
    &IID___FIAsyncOperationCompletedHandler_1_boolean,
    kAsyncOperationCompletedHandlerOfBooleanSlots,
    COUNT(kAsyncOperationCompletedHandlerOfBooleanSlots)};

/* Addresses, since a C static initializer cannot copy another object's value. */
const GUID* const kToolchainUnknownIid = &IID_IUnknown;
const GUID* const kToolchainInspectableIid = &IID_IInspectable;
const GUID* const kToolchainActivationFactoryIid = &IID_IActivationFactory;
const GUID* const kToolchainAgileObjectIid = &IID_IAgileObject;
