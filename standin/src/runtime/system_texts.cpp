// The system's message texts, as FormatMessage gives them in en-US: each ends with CR LF, and
// the deployment texts keep the platform's wording exactly (double spaces, missing periods).
#include <algorithm>
#include <string_view>

#include <platform_sdk.h>

#include "runtime/error_info.h"

namespace {

#ifndef KELVO_WINDOWS_SDK
// Finds the English system message for an HRESULT in one constant table. SystemText scans the
// table and returns a view of the matching row's text, or an empty view when there is none.
// Without the Windows SDK, FormatMessageW is built on it: it refuses unsupported arguments,
// converts a plain Win32 code to an HRESULT, looks up the text and copies it with a terminator
// into the caller's buffer. Its failures return 0 and leave the reason in the thread's last error.
// The table is constant, so lookups need no lock and no set-up call.
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
#endif

// One row of the table, keyed by a complete HRESULT with its severity and facility bits. Win32
// errors are therefore stored in their 0x8007xxxx form, and a raw code such as 2 matches no row
// until it has been converted.
struct SystemMessage {
    HRESULT error;
    // A view of a string literal, so it stays valid for the whole run and can be handed out
    // without a copy. Its size leaves out the literal's own terminator but counts the closing CR
    // LF: the E_POINTER text is 15 characters and 17 units.
    std::u16string_view text;
};

// Gives a Win32 code the form in which rows are compared: the low 16 bits under failure severity
// and facility 7. So 15600 (0x3CF0) becomes 0x80073CF0, and 1223 (0x4C7) becomes 0x800704C7. It
// has to stay constexpr, since the constexpr table calls it in its initialisers.
constexpr HRESULT Win32(DWORD code) {
    return HRESULT_FROM_WIN32(code);
}

// The rows need no numeric order, because the search is linear; if two rows had the same code, the
// first would win. Some E_ names already are Win32 errors in HRESULT form: E_INVALIDARG is
// 0x80070057, so raw code 87 finds it without a Win32 row. E_POINTER is 0x80004003 and is found
// only by that full value. Codes from 15677 to 15699 have no row. A new row needs a text that is
// not empty, because FormatMessageW takes an empty one as no match.
constexpr SystemMessage kMessages[] = {
    {E_INVALIDARG, u"The parameter is incorrect.\r\n"},
    {E_POINTER, u"Invalid pointer\r\n"},
    {E_NOTIMPL, u"Not implemented\r\n"},
    {E_NOINTERFACE, u"No such interface supported\r\n"},
    {E_FAIL, u"Unspecified error\r\n"},
    {E_ACCESSDENIED, u"Access is denied.\r\n"},
    {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation.\r\n"},
    {E_HANDLE, u"The handle is invalid.\r\n"},
    {E_ABORT, u"Operation aborted\r\n"},
    {E_UNEXPECTED, u"Catastrophic failure\r\n"},
    {REGDB_E_CLASSNOTREG, u"Class not registered\r\n"},
    {RPC_E_CHANGED_MODE, u"Cannot change thread mode after it is set.\r\n"},
    {E_ILLEGAL_METHOD_CALL, u"A method was called at an unexpected time.\r\n"},
    {E_ILLEGAL_DELEGATE_ASSIGNMENT, u"A delegate was assigned when not allowed.\r\n"},
    {E_ILLEGAL_STATE_CHANGE, u"An illegal state change was requested.\r\n"},
    {static_cast<HRESULT>(0x80000019u), u"An async operation was not properly started.\r\n"},
    {static_cast<HRESULT>(0x80000013u), u"The object has been closed.\r\n"},
    {Win32(ERROR_FILE_NOT_FOUND), u"The system cannot find the file specified.\r\n"},
    {Win32(ERROR_PATH_NOT_FOUND), u"The system cannot find the path specified.\r\n"},
    {Win32(1223), u"The operation was canceled by the user.\r\n"},
    // Deployment (15600-15676) and app model (15700-15706) errors.
    {Win32(15600), u"Package could not be opened.\r\n"},
    {Win32(15601), u"Package was not found.\r\n"},
    {Win32(15602), u"Package data is invalid.\r\n"},
    {Win32(15603), u"Package failed updates, dependency or conflict validation.\r\n"},
    {Win32(15604),
     u"There is not enough disk space on your computer. Please free up some space and try "
     u"again.\r\n"},
    {Win32(15605), u"There was a problem downloading your product.\r\n"},
    {Win32(15606), u"Package could not be registered.\r\n"},
    {Win32(15607), u"Package could not be unregistered.\r\n"},
    {Win32(15608), u"User cancelled the install request.\r\n"},
    {Win32(15609), u"Install failed. Please contact your software vendor.\r\n"},
    {Win32(15610), u"Removal failed. Please contact your software vendor.\r\n"},
    {Win32(15611),
     u"The provided package is already installed, and reinstallation of the package was blocked. "
     u"Check the AppXDeployment-Server event log for details.\r\n"},
    {Win32(15612),
     u"The application cannot be started. Try reinstalling the application to fix the "
     u"problem.\r\n"},
    {Win32(15613), u"A Prerequisite for an install could not be satisfied.\r\n"},
    {Win32(15614), u"The package repository is corrupted.\r\n"},
    {Win32(15615),
     u"To install this application you need either a Windows developer license or a "
     u"sideloading-enabled system.\r\n"},
    {Win32(15616), u"The application cannot be started because it is currently updating.\r\n"},
    {Win32(15617),
     u"The package deployment operation is blocked by policy. Please contact your system "
     u"administrator.\r\n"},
    {Win32(15618),
     u"The package could not be installed because resources it modifies are currently in use.\r\n"},
    {Win32(15619),
     u"The package could not be recovered because necessary data for recovery have been "
     u"corrupted.\r\n"},
    {Win32(15620),
     u"The signature is invalid. To register in developer mode, AppxSignature.p7x and "
     u"AppxBlockMap.xml must be valid or should not be present.\r\n"},
    {Win32(15621),
     u"An error occurred while deleting the package's previously existing application data.\r\n"},
    {Win32(15622),
     u"The package could not be installed because a higher version of this package is already "
     u"installed.\r\n"},
    {Win32(15623),
     u"An error in a system binary was detected. Try refreshing the PC to fix the problem.\r\n"},
    {Win32(15624), u"A corrupted CLR NGEN binary was detected on the system.\r\n"},
    {Win32(15625),
     u"The operation could not be resumed because necessary data for recovery have been "
     u"corrupted.\r\n"},
    {Win32(15626),
     u"The package could not be installed because the Windows Firewall service is not running. "
     u"Enable the Windows Firewall service and try again.\r\n"},
    {Win32(15627), u"Package move failed.\r\n"},
    {Win32(15628), u"The deployment operation failed because the volume is not empty.\r\n"},
    {Win32(15629), u"The deployment operation failed because the volume is offline.\r\n"},
    {Win32(15630), u"The deployment operation failed because the specified volume is corrupt.\r\n"},
    {Win32(15631),
     u"The deployment operation failed because the specified application needs to be registered "
     u"first.\r\n"},
    {Win32(15632),
     u"The deployment operation failed because the package targets the wrong processor "
     u"architecture.\r\n"},
    {Win32(15633),
     u"You have reached the maximum number of developer sideloaded packages allowed on this "
     u"device. Please uninstall a sideloaded package and try again.\r\n"},
    {Win32(15634),
     u"A main app package is required to install this optional package.  Install the main package "
     u"first and try again.\r\n"},
    {Win32(15635), u"This app package type is not supported on this filesystem\r\n"},
    {Win32(15636),
     u"Package move operation is blocked until the application has finished streaming\r\n"},
    {Win32(15637),
     u"A main or another optional app package has the same application ID as this optional "
     u"package.  Change the application ID for the optional package to avoid conflicts.\r\n"},
    {Win32(15638),
     u"This staging session has been held to allow another staging operation to be "
     u"prioritized.\r\n"},
    {Win32(15639),
     u"A related set cannot be updated because the updated set is invalid. All packages in the "
     u"related set must be updated at the same time.\r\n"},
    {Win32(15640),
     u"An optional package with a FullTrust entry point requires the main package to have the "
     u"runFullTrust capability.\r\n"},
    {Win32(15641), u"An error occurred because a user was logged off.\r\n"},
    {Win32(15642),
     u"An optional package provision requires the dependency main package to also be "
     u"provisioned.\r\n"},
    {Win32(15643), u"The packages failed the SmartScreen reputation check.\r\n"},
    {Win32(15644), u"The SmartScreen reputation check operation timed out.\r\n"},
    {Win32(15645), u"The current deployment option is not supported.\r\n"},
    {Win32(15646),
     u"Activation is blocked due to the .appinstaller update settings for this app.\r\n"},
    {Win32(15647),
     u"Remote drives are not supported; use \\\\server\\share to register a remote package.\r\n"},
    {Win32(15648), u"Failed to process and write downloaded APPX package data to disk.\r\n"},
    {Win32(15649),
     u"The deployment operation was blocked due to a per-package-family policy restricting "
     u"deployments on a non-system volume. Per policy, this app must be installed to the system "
     u"drive, but that's not set as the default. In Storage Settings, make the system drive the "
     u"default location to save new content, then retry the install.\r\n"},
    {Win32(15650),
     u"The deployment operation was blocked due to a machine-wide policy restricting deployments "
     u"on a non-system volume. Per policy, this app must be installed to the system drive, but "
     u"that's not set as the default. In Storage Settings, make the system drive the default "
     u"location to save new content, then retry the install.\r\n"},
    {Win32(15651),
     u"The deployment operation was blocked because Special profile deployment is not allowed. "
     u"Please try logging into an account that is not a Special profile. You can try logging out "
     u"and logging back into the current account, or try logging into a different account.\r\n"},
    {Win32(15652),
     u"The deployment operation failed due to a conflicting package's mutable package directory. "
     u"To install this package remove the existing package with the conflicting mutable package "
     u"directory.\r\n"},
    {Win32(15653),
     u"The package installation failed because a singleton resource was specified and another user "
     u"with that package installed is logged in. Please make sure that all active users with the "
     u"package installed are logged out and retry installation.\r\n"},
    {Win32(15654),
     u"The package installation failed because a different version of the service is installed. "
     u"Try installing a newer version of the package.\r\n"},
    {Win32(15655),
     u"The package installation failed because a version of the service exists outside of APPX "
     u"packaging. Please contact your software vendor.\r\n"},
    {Win32(15656),
     u"The package installation failed because administrator privileges are required. Please "
     u"contact an administrator to install this package.\r\n"},
    {Win32(15657),
     u"The package deployment failed because the operation would have redirected to default "
     u"account, when the caller said not to do so.\r\n"},
    {Win32(15658),
     u"The package deployment failed because the package requires a capability to natively target "
     u"this host.\r\n"},
    {Win32(15659),
     u"The package deployment failed because its content is not valid for an unsigned "
     u"package.\r\n"},
    {Win32(15660),
     u"The package deployment failed because its publisher is not in the unsigned namespace.\r\n"},
    {Win32(15661),
     u"The package deployment failed because its publisher is not in the signed namespace.\r\n"},
    {Win32(15662),
     u"The package deployment failed because it must allow external content to be deployed with an "
     u"external location.\r\n"},
    {Win32(15663),
     u"A host runtime dependency resolving to a package with full trust content requires the main "
     u"package to have the runFullTrust capability.\r\n"},
    {Win32(15664),
     u"The package deployment failed because the package requires a capability for mandatory "
     u"startup tasks.\r\n"},
    {Win32(15665), u"Package failed host runtime dependency or conflict validation.\r\n"},
    {Win32(15666),
     u"The package deployment failed because it uses a machine scope but doesn't have the required "
     u"capability.\r\n"},
    {Win32(15667),
     u"The package deployment failed because it uses classic compatmode but doesn't have the "
     u"required capability.\r\n"},
    {Win32(15668), u"AppxUpdateAgent attempted to stage a package that is not applicable.\r\n"},
    {Win32(15669),
     u"The application cannot be started for the target user.  Please have the user explicitly "
     u"install this package.\r\n"},
    {Win32(15670),
     u"The provided package name does not match the expected package name. Check the "
     u"AppXDeployment-Server event log for details.\r\n"},
    {Win32(15671),
     u"The provided .appinstaller URI is already being used by another package family. Check the "
     u"AppXDeployment-Server event log for details.\r\n"},
    {Win32(15672),
     u"The package family's auto update settings are being managed at system priority and cannot "
     u"be changed at default priority. Please contact your system administrator for help with the "
     u"error.\r\n"},
    {Win32(15673), u"Service is not available while sysprep is running.\r\n"},
    {Win32(15674),
     u"The activation failed because the package targets the arm32 architecture, which is no "
     u"longer supported. Try repairing or reinstalling the application to fix the problem.\r\n"},
    {Win32(15675), u"The product is not applicable or cannot be found.\r\n"},
    {Win32(15676),
     u"The deployment operation on this package is blocked because it or a package in the same "
     u"family is pending removal. Please log off and log on again to finish the deferred package "
     u"removal and try again.\r\n"},
    {Win32(15700), u"The process has no package identity.\r\n"},
    {Win32(15701), u"The package runtime information is corrupted.\r\n"},
    {Win32(15702), u"The package identity is corrupted.\r\n"},
    {Win32(15703), u"The process has no application identity.\r\n"},
    {Win32(15704),
     u"One or more AppModel Runtime group policy values could not be read. Please contact your "
     u"system administrator with the contents of your AppModel Runtime event log.\r\n"},
    {Win32(15705),
     u"One or more AppModel Runtime group policy values are invalid. Please contact your system "
     u"administrator with the contents of your AppModel Runtime event log.\r\n"},
    {Win32(15706), u"The package is currently not available.\r\n"},
};

}  // namespace

namespace standin {

// Matches on all 32 bits and hands back the table's own view, so nothing is allocated and nothing
// has to be freed. An unknown code, S_OK included, gives an empty view rather than an error, and
// the caller has to test for it. The closing CR LF is part of the view, so a caller that wants the
// bare sentence must trim it.
std::u16string_view SystemText(HRESULT error) noexcept {
    const auto* found = std::find_if(std::begin(kMessages), std::end(kMessages),
                                     [error](const SystemMessage& m) { return m.error == error; });
    return found == std::end(kMessages) ? std::u16string_view() : found->text;
}

}  // namespace standin

// On Windows the system's own FormatMessageW answers; the table above still words the
// stand-in's own error information.
#ifndef KELVO_WINDOWS_SDK
// Only FORMAT_MESSAGE_FROM_SYSTEM is supported (inserts are never expanded). A Win32 code is
// also found by its HRESULT, as the platform's message table has it.
STANDIN_API DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID /*source*/, DWORD messageId,
                                        DWORD /*languageId*/, PWSTR buffer, DWORD size,
                                        void* /*arguments*/) {
    // The buffer is used only if the system table is asked for, no flag but
    // FORMAT_MESSAGE_IGNORE_INSERTS comes with it, and the buffer is not null. Refusing the other
    // flags matters most for FORMAT_MESSAGE_ALLOCATE_BUFFER: there the argument is really the
    // address of a pointer, and text written to it would overwrite that pointer. A line width in
    // the low byte of the flags is refused too.
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 ||
        (flags & ~(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS)) != 0 ||
        buffer == nullptr) {
        // Each failure returns 0, so the last error is what tells a caller which one happened. The
        // success path does not set it.
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Win32 codes and HRESULTs share one parameter and are told apart by size: a value that fits
    // in 16 bits is converted, a larger one is taken as an HRESULT already. Both 2 and 0x80070002
    // thus end as 0x80070002 and find the same row. For 0 the conversion gives 0, which is S_OK
    // and has no row. The cast keeps the bits and yields the negative number that the table holds.
    const HRESULT error =
        messageId <= 0xFFFFu ? HRESULT_FROM_WIN32(messageId) : static_cast<HRESULT>(messageId);
    const std::u16string_view text = standin::SystemText(error);
    // Empty can only mean that no row matched, since each row has at least its CR LF. Message
    // 15680, for instance, becomes 0x80073D40, matches nothing and ends here.
    if (text.empty()) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // The size counts UTF-16 units, not bytes, and must leave one for the terminator, so an equal
    // size is already too small. The E_POINTER text has 17 units: a size of 17 fails, and 18 is
    // the least that passes. The test comes before the copy, so a short buffer is left untouched
    // instead of getting a cut-off text. The needed size is not reported; a caller can only try
    // again with a larger buffer.
    if (size <= text.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The view's size has no terminator in it, so the next line adds one. The size check above
    // keeps that index inside the buffer.
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    // The count leaves out the terminator: 17 for the E_POINTER text, whose zero is at index 17.
    // The cast loses nothing, because the length was just found to be below size, itself a DWORD.
    return static_cast<DWORD>(text.size());
}
#endif
