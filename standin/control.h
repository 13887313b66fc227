// Controls of the stand-in platform, for tests, benchmarks and tools only: reset the platform,
// shape its users and repository, plan faults and operation outcomes, drive the clock, and
// observe what the library did at the platform boundary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <platform_sdk.h>

#ifdef _WIN32
// The controls leave the stand-in's DLL by name; callers link its import library.
#ifdef KELVO_STANDIN_BUILDING
#define STANDIN_CONTROL __declspec(dllexport)
#else
#define STANDIN_CONTROL __declspec(dllimport)
#endif
#else
#define STANDIN_CONTROL __attribute__((visibility("default")))
#endif

namespace standin::control {

// --- The platform as a whole ----------------------------------------------------------------

// A fresh platform: empty repository (in memory, or the file named by the environment variable
// KELVO_STANDIN_REPOSITORY, emptied), default users, elevated caller, real clock, no plans,
// empty call log. Waits for the stand-in's own threads to go idle first.
STANDIN_CONTROL void Reset();
// As Reset, but the repository (with the users, the caller and its elevation) stays as it is:
// for callers whose requests leave it unchanged, such as requests whose operations are all
// planned, to whom emptying the repository is most of the cost of a reset.
STANDIN_CONTROL void ResetKeepingRepository();

// Blocks until no stand-in work is queued or running (operations planned never to finish and
// tasks scheduled on the virtual clock do not count).
STANDIN_CONTROL void WaitForIdle();

// --- The caller and the users ---------------------------------------------------------------

inline constexpr char kDefaultCurrentUser[] = "S-1-5-21-3623811015-3361044348-30300820-1001";
inline constexpr char kDefaultOtherUser[] = "S-1-5-21-3623811015-3361044348-30300820-1002";

STANDIN_CONTROL void SetCurrentUser(const std::string& sid);
STANDIN_CONTROL std::string CurrentUser();
// Adds a user the platform knows (provisioned families are registered for it at once).
STANDIN_CONTROL void AddUser(const std::string& sid);
STANDIN_CONTROL std::vector<std::string> Users();
// An elevated caller may make machine-wide requests; a standard one gets E_ACCESSDENIED.
STANDIN_CONTROL void SetElevated(bool elevated);

// --- The machine ----------------------------------------------------------------------------

// What the deployment rules ask of the machine: the processor architecture it runs packages as
// (neutral ones too), the user's languages in order of preference, the OS version and the
// device family. The defaults are an x64 desktop with Windows 11 23H2 (build 22631) for an
// en-US user.
struct MachineSettings {
    std::uint32_t architecture = PROCESSOR_ARCHITECTURE_AMD64;  // x86, arm, x64 or arm64
    std::vector<std::string> languages{"en-US"};                // BCP-47 tags, at least one
    std::uint64_t osVersion = 0x000A0000586711FAull;            // 10.0.22631.4602
    std::string deviceFamily = "Windows.Desktop";
};
// Kept in the repository (its file too), until the next Reset. False, and nothing changed, for
// settings outside those the comments above allow.
STANDIN_CONTROL bool SetMachine(const MachineSettings& machine);
STANDIN_CONTROL MachineSettings Machine();
// Whether SetMachine would take `machine`; changes nothing.
STANDIN_CONTROL bool IsValidMachine(const MachineSettings& machine);

// --- The repository -------------------------------------------------------------------------

struct PackageSeed {
    std::u16string name;
    std::u16string publisher;
    std::uint64_t version = 0x0001000000000000ull;  // Major << 48 | Minor << 32 | Build << 16 | Rev
    std::uint32_t architecture = PROCESSOR_ARCHITECTURE_NEUTRAL;
    std::u16string resourceId;
    bool isFramework = false;
    std::vector<std::u16string> protocols;   // URI schemes the package handles
    std::vector<std::string> registeredFor;  // SIDs; empty: staged only
};
// Puts a package on the machine without a deployment; returns its full name.
STANDIN_CONTROL std::u16string SeedPackage(const PackageSeed& seed);

STANDIN_CONTROL bool IsOnMachine(const std::u16string& packageFullName);
STANDIN_CONTROL std::vector<std::string> RegisteredUsers(const std::u16string& packageFullName);
STANDIN_CONTROL bool IsProvisioned(const std::u16string& packageFamilyName);
// Every package on the machine (staged-only ones included), by full name, with its users and
// whether its family is provisioned: what a tool compares before and after an installer.
struct MachinePackage {
    std::u16string fullName;
    std::u16string familyName;
    std::vector<std::string> registeredFor;  // SIDs, in user order; empty: staged only
    bool provisioned = false;
};
STANDIN_CONTROL std::vector<MachinePackage> MachinePackages();
// Marks the package's apps as running (or closes them).
STANDIN_CONTROL void SetAppsRunning(const std::u16string& packageFullName, bool running);
STANDIN_CONTROL bool AppsRunning(const std::u16string& packageFullName);

// How long a request waits for a repository that another connection keeps busy (locked)
// before it fails with HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION); the environment variable
// KELVO_STANDIN_BUSY_WAIT_MS sets the first value, else 10000 ms. Not on Windows.
STANDIN_CONTROL void SetRepositoryBusyWait(std::uint32_t milliseconds);

// Kills the process (SIGKILL) just before the repository runs its nth SQL statement from now
// (1: the next one; 0: never), so that a test can end a request at each of its points. The
// environment variable KELVO_STANDIN_KILL_AT_STATEMENT=n does the same for the nth statement of
// the process. Not on Windows.
STANDIN_CONTROL void KillAtRepositoryStatement(long nth);

// --- The trust store ------------------------------------------------------------------------

// Trusts the certificate in `certificate` (DER, or PEM text): a package signed by it, or by a
// certificate that chains to it, passes the signature's trust check. Kept in the repository
// until DistrustAll or Reset. False, and nothing trusted, for bytes that hold no certificate.
// Besides the store, the files that the environment variable KELVO_STANDIN_TRUST names (DER or
// PEM, separated by ':', on Windows ';') are trusted by the process that reads a package.
STANDIN_CONTROL bool TrustCertificate(const std::string& certificate);
STANDIN_CONTROL void DistrustAll();
// The subjects of the store's certificates, as the platform writes names, in the order trusted.
STANDIN_CONTROL std::vector<std::u16string> TrustedCertificates();
// The files KELVO_STANDIN_TRUST names in this process, in its order: each one's subject, or why
// it is trusted for nothing (then every signed package is refused, naming it).
struct TrustedFile {
    std::string path;        // UTF-8
    std::u16string subject;  // empty when `problem` says why there is none
    std::string problem;     // "cannot be read", "holds no certificate (DER or PEM)"
};
STANDIN_CONTROL std::vector<TrustedFile> TrustedCertificateFiles();

// --- Faults ---------------------------------------------------------------------------------

// Fails the nth call (1: the next one) of the platform operation named as in the call log,
// for example "IPackageManager.AddPackageAsync", "WindowsCreateString", "CreateEventExW"
// (fails with a null handle), "WaitForSingleObject" (fails with WAIT_FAILED), or
// "QueryInterface" with the interface's name as the call log writes it.
STANDIN_CONTROL void FailCall(const std::string& operation, int nth, HRESULT error,
                              const std::u16string& message);
// Fails the kth platform call of any operation from now on (1: the next one).
STANDIN_CONTROL void FailCallOverall(int k, HRESULT error, const std::u16string& message);
STANDIN_CONTROL void FailEventCreation(int nth = 1);
STANDIN_CONTROL void FailWait(int nth = 1);
// RoGetActivationFactory then fails for the class with REGDB_E_CLASSNOTREG.
STANDIN_CONTROL void WithdrawClass(const std::u16string& className);
// QueryInterface then answers E_NOINTERFACE for the interface on every stand-in object.
STANDIN_CONTROL void WithdrawInterface(const GUID& iid);
// GetProcAddress then answers null for the routine.
STANDIN_CONTROL void WithdrawRoutine(const std::string& procName);

// Makes the repository fail for `request` as a busy or corrupt repository file does, until the
// next Reset: the repository throws the platform's failure with `error` and `text` where
// `request` starts on it. `request` is "PackageManager" (its activation), an operation's plan
// name for its work ("AddPackageAsync", "LaunchUriAsync", ...) or a query's method name
// ("FindPackageByUserSecurityIdPackageFullName", "FindUsers", ...).
struct RepositoryFailure {
    HRESULT error = 0;
    std::u16string text;
};
STANDIN_CONTROL void FailRepository(const std::string& request, const RepositoryFailure& failure);

// --- Asynchronous operations ----------------------------------------------------------------

enum class Outcome {
    Perform,   // do the real work and end as it says
    Complete,  // end Completed without doing anything
    Fail,      // end in Error with errorCode, extendedErrorCode and errorText
    Cancel,    // end Canceled
    Never,     // stay Started until canceled (or forever when the cancel is ignored)
};

enum class Timing {
    Worker,        // ends on a worker thread as soon as one is free
    AlreadyFinal,  // is final before the caller can attach its handler
    After,         // ends on a worker thread once the clock has moved on by delayMs
};

struct OperationPlan {
    Outcome outcome = Outcome::Perform;
    HRESULT errorCode = 0;
    HRESULT extendedErrorCode = 0;
    std::u16string errorText;
    bool launchResult = true;  // the Boolean of a completed launch
    Timing timing = Timing::Worker;
    std::uint64_t delayMs = 0;
    bool honourCancel = true;             // Cancel moves a started operation to Canceled
    bool getResultsWhileStarted = false;  // GetResults answers (else E_ILLEGAL_METHOD_CALL)
    // When nonzero, the operation ends with its outcome right after its status has been read
    // this many times, instead of as `timing` says: an operation that finishes while its caller
    // collects it.
    int endsAfterStatusReads = 0;
};

// Plans the next operation started by `operation` (for example "AddPackageAsync",
// "StagePackageAsync", "LaunchUriAsync"); plans for one name are used in order.
STANDIN_CONTROL void PlanOperation(const std::string& operation, const OperationPlan& plan);

// Operations started so far that are still Started.
STANDIN_CONTROL int RunningOperations();

// --- The clock ------------------------------------------------------------------------------

STANDIN_CONTROL void UseVirtualClock();
STANDIN_CONTROL std::uint64_t NowMs();
// What the virtual clock did since the last reset: the times it moved on, and the waits it woke
// (for their own event, their own timeout, or a change of mode).
struct ClockCounts {
    std::uint64_t advances = 0;
    std::uint64_t wakeUps = 0;
};
STANDIN_CONTROL ClockCounts ClockCountsSinceReset();

// --- Observation ----------------------------------------------------------------------------

struct CallRecord {
    std::string operation;
    std::vector<std::string> arguments;
};
STANDIN_CONTROL std::vector<CallRecord> Calls();
STANDIN_CONTROL std::vector<CallRecord> CallsOf(const std::string& operation);
STANDIN_CONTROL void ClearCalls();
// From now on only these operations' calls are recorded (an empty list: every call, as after
// Reset); planned faults still count every call.
STANDIN_CONTROL void RecordCallsOf(std::vector<std::string> operations);

STANDIN_CONTROL long LiveObjects();
STANDIN_CONTROL long LiveStrings();
STANDIN_CONTROL long OpenHandles();

// Launches recorded by the launcher: the URI and the handling package (empty: none).
struct LaunchRecord {
    std::u16string uri;
    std::u16string handler;
    std::uint64_t timeMs = 0;
};
STANDIN_CONTROL std::vector<LaunchRecord> Launches();

}  // namespace standin::control
