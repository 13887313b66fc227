// KELVO's twelve functions for .NET and Mono callers (a WiX custom action, a setup program).
// The functions are cdecl on every host; texts are UTF-16 (LPWStr, which Mono marshals as
// UTF-16 on Linux too, matching char16_t). Texts the library hands out (errorText, the users)
// come from its C runtime and go back through Kelvo.Free, never Marshal.FreeHGlobal or
// Marshal.FreeCoTaskMem.
using System;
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
            var list = new System.Collections.Generic.List<string>();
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
}
