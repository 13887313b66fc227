// A setup step in C#: composes the sample's names, installs the sample package with its
// framework, asks whether it is installed (for the user, for any user, by family), lists its
// users, launches its protocol, uninstalls it and asks again; then installs it for all users,
// registers it, removes it for all users and tries to register it again. Each call's status, error code,
// error text and answer go to the results file, one line per call.
//
// usage: mono kelvo-example.exe <packages-folder> <results-file>
using System;
using System.IO;
using System.Text;
using Kelvo;

static class Example
{
    static TextWriter results;

    static string StatusName(Status status)
    {
        var words = new StringBuilder("KELVO");
        foreach (char c in status.ToString())
        {
            if (char.IsUpper(c))
                words.Append('_');
            words.Append(char.ToUpperInvariant(c));
        }
        return Enum.IsDefined(typeof(Status), status) ? words.ToString() : "status " + (uint)status;
    }

    static string Outcome(Status status, uint code, IntPtr errorText)
    {
        string text = Native.TakeText(errorText);
        return string.Format("{0} code=0x{1:X8} text={2}", StatusName(status), code,
                             text == null ? "-" : "\"" + text + "\"");
    }

    static void Write(string step, string line)
    {
        results.Write(step + ": " + line + "\n");
    }

    delegate Status Composer(StringBuilder buffer, ref uint length);

    static string Compose(string step, Composer compose)
    {
        uint length = 0;
        Status status = compose(null, ref length);
        Write(step + " size", StatusName(status) + " length=" + length);
        if (status != Status.BufferTooSmall)
            return null;
        var buffer = new StringBuilder((int)length);
        status = compose(buffer, ref length);
        string name = status == Status.Success ? buffer.ToString() : null;
        Write(step, StatusName(status) + " " + (name ?? "-"));
        return name;
    }

    delegate Status Query(string name, out byte installed, out uint code, out IntPtr text);

    static void Installed(string step, Query query, string name)
    {
        byte installed;
        uint code;
        IntPtr text;
        Status status = query(name, out installed, out code, out text);
        Write(step, Outcome(status, code, text) + " installed=" + installed);
    }

    static void Users(string step, string fullName)
    {
        IntPtr users, text;
        uint code;
        Status status = Native.kelvoGetInstalledPackageUsers(fullName, out users, out code, out text);
        string line = Outcome(status, code, text);
        string[] sids = Native.TakeUsers(users);
        Write(step, line + " count=" + sids.Length + (sids.Length > 0 ? " " + string.Join(" ", sids) : ""));
    }

    static string FileUri(string folder, string file)
    {
        return new Uri(Path.Combine(Path.GetFullPath(folder), file)).AbsoluteUri;
    }

    static int Main(string[] arguments)
    {
        if (arguments.Length != 2)
        {
            Console.Error.WriteLine("usage: kelvo-example.exe <packages-folder> <results-file>");
            return 2;
        }
        const string name = "Contoso.Notes", version = "1.4.0.0", architecture = "x64";
        const string publisher = "CN=Contoso Software, O=Contoso Ltd., C=US";
        string app = FileUri(arguments[0], "Contoso.Notes_1.4.0.0_x64.msix");
        string framework = FileUri(arguments[0], "Contoso.Runtime_2.1.0.0_neutral.msix");
        // Outside ASCII, one character outside the BMP: the error text names it as it went in.
        string missing = FileUri(arguments[0], "Missing-äö€𝄞_1.0.0.0_x64.msix");

        using (results = new StreamWriter(arguments[1], false, new UTF8Encoding(false)))
        {
            string fullName = Compose("full name", (StringBuilder buffer, ref uint length) =>
                Native.kelvoGetPackageFullName(name, version, architecture, publisher, null, buffer, ref length));
            string familyName = Compose("family name", (StringBuilder buffer, ref uint length) =>
                Native.kelvoGetPackageFamilyName(name, architecture, publisher, null, buffer, ref length));

            uint code;
            IntPtr text;
            Status status = Native.kelvoInstallPackage(missing, null, 0, out code, out text);
            Write("install missing file", Outcome(status, code, text));
            status = Native.kelvoInstallPackage(app, new[] { framework, null }, 0, out code, out text);
            Write("install", Outcome(status, code, text));
            Installed("installed for user", Native.kelvoIsPackageInstalledForCurrentUser, fullName);
            Installed("installed for any user", Native.kelvoIsPackageInstalledForAnyUser, fullName);
            Installed("installed by family", Native.kelvoIsPackageWithFamilyNameInstalledForCurrentUser, familyName);
            Users("users", fullName);
            status = Native.kelvoLaunchPackage("contoso-notes:open?note=welcome", IntPtr.Zero, out code, out text);
            Write("launch", Outcome(status, code, text));
            status = Native.kelvoUninstallPackage(fullName, out code, out text);
            Write("uninstall", Outcome(status, code, text));
            Installed("installed for user after uninstall", Native.kelvoIsPackageInstalledForCurrentUser, fullName);
            Installed("installed for any user after uninstall", Native.kelvoIsPackageInstalledForAnyUser, fullName);
            Users("users after uninstall", fullName);

            // The machine-wide pair and registration, so that every declaration is called.
            status = Native.kelvoInstallPackageForAllUsers(app, new[] { framework, null }, out code, out text,
                                                           familyName, 1);
            Write("install for all users", Outcome(status, code, text));
            Installed("installed for any user after provisioning", Native.kelvoIsPackageInstalledForAnyUser,
                      fullName);
            status = Native.kelvoRegisterPackage(fullName, null, 0, out code, out text);
            Write("register", Outcome(status, code, text));
            Installed("installed for user after registering", Native.kelvoIsPackageInstalledForCurrentUser,
                      fullName);
            status = Native.kelvoUninstallPackageForAllUsers(fullName, out code, out text, familyName);
            Write("uninstall for all users", Outcome(status, code, text));
            Installed("installed for any user after removal", Native.kelvoIsPackageInstalledForAnyUser, fullName);
            status = Native.kelvoRegisterPackage(fullName, null, 0, out code, out text);
            Write("register removed package", Outcome(status, code, text));
        }
        return 0;
    }
}
