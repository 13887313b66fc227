// KELVO's twelve functions for .NET and Mono callers (a WiX custom action, a setup program).
// Kelvo.Api is the one to call: each method returns a Result (status, error code, error text,
// and the answer), with every text and users list the library handed out already copied and
// freed. Kelvo.Native holds the raw P/Invoke declarations beneath it.
//
// The functions are cdecl on every host; texts are UTF-16 (LPWStr, which Mono marshals as
// UTF-16 on Linux too, matching char16_t). Texts the library hands out (errorText, the users)
// come from its C runtime and go back through Native.Free, never Marshal.FreeHGlobal or
// Marshal.FreeCoTaskMem. On 64-bit Windows, build for x86: KELVO.dll is 32-bit.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

namespace Kelvo
{
    public enum Status : uint
    {
        Success = 0,
        Failure = 1,
        InvalidArgument = 2,
        Canceled = 3,
        PackagesInUse = 4,
        BufferTooSmall = 7,
        PackageDowngrade = 8,
        FirewallServiceNotRunning = 9,
        OutOfDiskSpace = 10,
        PackageAlreadyExists = 11,
        BlockedByPolicy = 12,
        InstallPolicyFailure = 14,
        VolumeOffline = 15,
        RepositoryCorrupted = 16,
        NotSupportedOnFileSystem = 17,
    }

    public static class Native
    {
        // KELVO.dll on Windows, libkelvo.so elsewhere.
        const string Library = "kelvo";
        const CallingConvention Cdecl = CallingConvention.Cdecl;
        const CharSet Utf16 = CharSet.Unicode;

        // dependencyPackageUris: a null-terminated array (its last element null), or null.
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Utf16)]
        public static extern Status kelvoInstallPackage(string packageUri,
            [MarshalAs(UnmanagedType.LPArray, ArraySubType = UnmanagedType.LPWStr)] string[] dependencyPackageUris,
            int deploymentOptions, out uint errorCode, out IntPtr errorText);

        [DllImport(Library, CallingConvention = Cdecl, CharSet = Utf16)]
        public static extern Status kelvoInstallPackageForAllUsers(string packageUri,
            [MarshalAs(UnmanagedType.LPArray, ArraySubType = UnmanagedType.LPWStr)] string[] dependencyPackageUris,
            out uint errorCode, out IntPtr errorText, string packageFamilyName, byte provisionForAllUsers);

        [DllImport(Library, CallingConvention = Cdecl, CharSet = Utf16)]
        public static extern Status kelvoUninstallPackage(string packageFullName, out uint errorCode,
            out IntPtr errorText);

        [DllImport(Library, CallingConvention = Cdecl, CharSet = Utf16)]
        public static extern Status kelvoUninstallPackageForAllUsers(string packageFullName, out uint errorCode,
            out IntPtr errorText, string packageFamilyName);

        [DllImport(Library, CallingConvention = Cdecl, CharSet = Utf16)]
        public static extern Status kelvoIsPackageInstalledForCurrentUser(string packageFullName,
            out byte installed, out uint errorCode, out IntPtr errorText);

        [DllImport(Library, CallingConvention = Cdecl, CharSet = Utf16)]
        public static extern Status kelvoIsPackageWithFamilyNameInstalledForCurrentUser(string packageFamilyName,
            out byte installed, out uint errorCode, out IntPtr errorText);

        [DllImport(Library, CallingConvention = Cdecl, CharSet = Utf16)]
        public static extern Status kelvoIsPackageInstalledForAnyUser(string packageFullName,
            out byte installed, out uint errorCode, out IntPtr errorText);

        // users: a null-terminated array of texts; free each, then the array, with Free.
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Utf16)]
        public static extern Status kelvoGetInstalledPackageUsers(string packageFullName, out IntPtr users,
            out uint errorCode, out IntPtr errorText);

        [DllImport(Library, CallingConvention = Cdecl, CharSet = Utf16)]
        public static extern Status kelvoLaunchPackage(string launchUri, IntPtr reserved, out uint errorCode,
            out IntPtr errorText);

        // fullName: null with length 0 to learn the size, else a buffer of length units.
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Utf16)]
        public static extern Status kelvoGetPackageFullName(string name, string version, string architecture,
            string publisher, string resourceId, StringBuilder fullName, ref uint fullNameLength);

        [DllImport(Library, CallingConvention = Cdecl, CharSet = Utf16)]
        public static extern Status kelvoGetPackageFamilyName(string name, string architecture, string publisher,
            string resourceId, StringBuilder familyName, ref uint familyNameLength);

        [DllImport(Library, CallingConvention = Cdecl, CharSet = Utf16)]
        public static extern Status kelvoRegisterPackage(string packageFullName,
            [MarshalAs(UnmanagedType.LPArray, ArraySubType = UnmanagedType.LPWStr)] string[] dependencyPackageFullNames,
            int deploymentOptions, out uint errorCode, out IntPtr errorText);

        // The C runtime that allocated the library's texts: the system's msvcrt.dll on Windows.
        [DllImport("msvcrt", EntryPoint = "free", CallingConvention = Cdecl)]
        static extern void WindowsFree(IntPtr memory);

        [DllImport("libc", EntryPoint = "free", CallingConvention = Cdecl)]
        static extern void UnixFree(IntPtr memory);

        public static void Free(IntPtr memory)
        {
            if (Environment.OSVersion.Platform == PlatformID.Win32NT)
                WindowsFree(memory);
            else
                UnixFree(memory);
        }

        // The text at a pointer the library handed out, freed once read (null stays null).
        public static string TakeText(IntPtr text)
        {
            if (text == IntPtr.Zero)
                return null;
            string value = Marshal.PtrToStringUni(text);
            Free(text);
            return value;
        }

        // The users list as strings, every part of it freed.
        public static string[] TakeUsers(IntPtr users)
        {
            if (users == IntPtr.Zero)
                return new string[0];
            var list = new List<string>();
            for (int index = 0; ; ++index)
            {
                IntPtr user = Marshal.ReadIntPtr(users, index * IntPtr.Size);
                if (user == IntPtr.Zero)
                    break;
                list.Add(TakeText(user));
            }
            Free(users);
            return list.ToArray();
        }
    }
    // What one call gave. ErrorText is null when the library gave none.
    public class Result
    {
        public readonly Status Status;
        public readonly uint ErrorCode;
        public readonly string ErrorText;

        public Result(Status status, uint errorCode, string errorText)
        {
            Status = status;
            ErrorCode = errorCode;
            ErrorText = errorText;
        }

        public bool Succeeded { get { return Status == Status.Success; } }

        // Throws KelvoException unless the call succeeded.
        public void Check()
        {
            if (!Succeeded)
                throw new KelvoException(this);
        }
    }

    // A result with an answer: whether installed, the users' SIDs, or a composed name.
    public class Result<T> : Result
    {
        public readonly T Value;

        public Result(Status status, uint errorCode, string errorText, T value)
            : base(status, errorCode, errorText)
        {
            Value = value;
        }

        // The answer, or KelvoException unless the call succeeded.
        public new T Check()
        {
            base.Check();
            return Value;
        }
    }

    public class KelvoException : Exception
    {
        public readonly Result Result;

        public KelvoException(Result result)
            : base(string.Format("{0} (0x{1:X8}){2}", result.Status, result.ErrorCode,
                                 result.ErrorText == null ? "" : ": " + result.ErrorText))
        {
            Result = result;
        }
    }

    // The twelve functions with their texts and lists owned by .NET: nothing to free.
    // A dependency list is a plain array (null or empty for none); the null end mark is added here.
    public static class Api
    {
        static string[] WithEndMark(string[] list)
        {
            if (list == null || list.Length == 0)
                return null;
            var marked = new string[list.Length + 1];
            Array.Copy(list, marked, list.Length);
            return marked;
        }

        static Result Outcome(Status status, uint code, IntPtr text)
        {
            return new Result(status, code, Native.TakeText(text));
        }

        public static Result InstallPackage(string packageUri, string[] dependencyPackageUris = null,
                                            int deploymentOptions = 0)
        {
            uint code;
            IntPtr text;
            Status status = Native.kelvoInstallPackage(packageUri, WithEndMark(dependencyPackageUris),
                                                       deploymentOptions, out code, out text);
            return Outcome(status, code, text);
        }

        public static Result InstallPackageForAllUsers(string packageUri, string packageFamilyName,
                                                       string[] dependencyPackageUris = null,
                                                       bool provisionForAllUsers = true)
        {
            uint code;
            IntPtr text;
            Status status = Native.kelvoInstallPackageForAllUsers(packageUri, WithEndMark(dependencyPackageUris),
                                                                  out code, out text, packageFamilyName,
                                                                  (byte)(provisionForAllUsers ? 1 : 0));
            return Outcome(status, code, text);
        }

        public static Result RegisterPackage(string packageFullName, string[] dependencyPackageFullNames = null,
                                             int deploymentOptions = 0)
        {
            uint code;
            IntPtr text;
            Status status = Native.kelvoRegisterPackage(packageFullName, WithEndMark(dependencyPackageFullNames),
                                                        deploymentOptions, out code, out text);
            return Outcome(status, code, text);
        }

        public static Result UninstallPackage(string packageFullName)
        {
            uint code;
            IntPtr text;
            Status status = Native.kelvoUninstallPackage(packageFullName, out code, out text);
            return Outcome(status, code, text);
        }

        public static Result UninstallPackageForAllUsers(string packageFullName, string packageFamilyName)
        {
            uint code;
            IntPtr text;
            Status status = Native.kelvoUninstallPackageForAllUsers(packageFullName, out code, out text,
                                                                    packageFamilyName);
            return Outcome(status, code, text);
        }

        public static Result LaunchPackage(string launchUri)
        {
            uint code;
            IntPtr text;
            Status status = Native.kelvoLaunchPackage(launchUri, IntPtr.Zero, out code, out text);
            return Outcome(status, code, text);
        }

        delegate Status Query(string name, out byte installed, out uint code, out IntPtr text);

        static Result<bool> Installed(Query query, string name)
        {
            byte installed;
            uint code;
            IntPtr text;
            Status status = query(name, out installed, out code, out text);
            return new Result<bool>(status, code, Native.TakeText(text), installed != 0);
        }

        public static Result<bool> IsPackageInstalledForCurrentUser(string packageFullName)
        {
            return Installed(Native.kelvoIsPackageInstalledForCurrentUser, packageFullName);
        }

        public static Result<bool> IsPackageWithFamilyNameInstalledForCurrentUser(string packageFamilyName)
        {
            return Installed(Native.kelvoIsPackageWithFamilyNameInstalledForCurrentUser, packageFamilyName);
        }

        public static Result<bool> IsPackageInstalledForAnyUser(string packageFullName)
        {
            return Installed(Native.kelvoIsPackageInstalledForAnyUser, packageFullName);
        }

        // The users' SIDs; an empty array when the call failed.
        public static Result<string[]> GetInstalledPackageUsers(string packageFullName)
        {
            IntPtr users = IntPtr.Zero, text;
            uint code;
            Status status = Native.kelvoGetInstalledPackageUsers(packageFullName, out users, out code, out text);
            string errorText = Native.TakeText(text);
            string[] sids = status == Status.Success ? Native.TakeUsers(users) : new string[0];
            return new Result<string[]>(status, code, errorText, sids);
        }

        delegate Status Composer(StringBuilder buffer, ref uint length);

        // The length protocol: the size with no buffer, then the name into one of that size.
        static Result<string> Compose(Composer compose)
        {
            uint length = 0;
            Status status = compose(null, ref length);
            if (status != Status.BufferTooSmall)
                return new Result<string>(status, 0, null, null);
            var buffer = new StringBuilder((int)length);
            status = compose(buffer, ref length);
            return new Result<string>(status, 0, null, status == Status.Success ? buffer.ToString() : null);
        }

        public static Result<string> GetPackageFullName(string name, string version, string architecture,
                                                        string publisher, string resourceId = null)
        {
            return Compose((StringBuilder buffer, ref uint length) =>
                Native.kelvoGetPackageFullName(name, version, architecture, publisher, resourceId, buffer,
                                               ref length));
        }

        public static Result<string> GetPackageFamilyName(string name, string architecture, string publisher,
                                                          string resourceId = null)
        {
            return Compose((StringBuilder buffer, ref uint length) =>
                Native.kelvoGetPackageFamilyName(name, architecture, publisher, resourceId, buffer, ref length));
        }
    }
}
