// A setup step in C# through the shipped binding (bindings/csharp/Kelvo.cs, Kelvo.Api): composes
// the sample's names, installs the sample package with its framework, asks whether it is
// installed (for the user, for any user, by family), lists its users, launches its protocol,
// uninstalls it and asks again; then installs it for all users, registers it, removes it for all
// users and tries to register it again. Each call's status, error code, error text and answer go
// to the results file, one line per call.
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

    static string Outcome(Result result)
    {
        return string.Format("{0} code=0x{1:X8} text={2}", StatusName(result.Status), result.ErrorCode,
                             result.ErrorText == null ? "-" : "\"" + result.ErrorText + "\"");
    }

    static void Write(string step, string line)
    {
        results.Write(step + ": " + line + "\n");
    }

    static string Compose(string step, Result<string> result)
    {
        Write(step, StatusName(result.Status) + " " + (result.Value ?? "-"));
        return result.Value;
    }

    static void Deploy(string step, Result result)
    {
        Write(step, Outcome(result));
    }

    static void Installed(string step, Result<bool> result)
    {
        Write(step, Outcome(result) + " installed=" + (result.Value ? 1 : 0));
    }

    static void Users(string step, Result<string[]> result)
    {
        string[] sids = result.Value;
        Write(step, Outcome(result) + " count=" + sids.Length + (sids.Length > 0 ? " " + string.Join(" ", sids) : ""));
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
            string fullName = Compose("full name", Api.GetPackageFullName(name, version, architecture, publisher));
            string familyName = Compose("family name", Api.GetPackageFamilyName(name, architecture, publisher));

            Deploy("install missing file", Api.InstallPackage(missing));
            Deploy("install", Api.InstallPackage(app, new[] { framework }));
            Installed("installed for user", Api.IsPackageInstalledForCurrentUser(fullName));
            Installed("installed for any user", Api.IsPackageInstalledForAnyUser(fullName));
            Installed("installed by family", Api.IsPackageWithFamilyNameInstalledForCurrentUser(familyName));
            Users("users", Api.GetInstalledPackageUsers(fullName));
            Deploy("launch", Api.LaunchPackage("contoso-notes:open?note=welcome"));
            Deploy("uninstall", Api.UninstallPackage(fullName));
            Installed("installed for user after uninstall", Api.IsPackageInstalledForCurrentUser(fullName));
            Installed("installed for any user after uninstall", Api.IsPackageInstalledForAnyUser(fullName));
            Users("users after uninstall", Api.GetInstalledPackageUsers(fullName));

            // The machine-wide pair and registration, so that every function is called.
            Deploy("install for all users", Api.InstallPackageForAllUsers(app, familyName, new[] { framework }));
            Installed("installed for any user after provisioning", Api.IsPackageInstalledForAnyUser(fullName));
            Deploy("register", Api.RegisterPackage(fullName));
            Installed("installed for user after registering", Api.IsPackageInstalledForCurrentUser(fullName));
            Deploy("uninstall for all users", Api.UninstallPackageForAllUsers(fullName, familyName));
            Installed("installed for any user after removal", Api.IsPackageInstalledForAnyUser(fullName));
            // The binding's exception form: the same status, code and text.
            try
            {
                Api.RegisterPackage(fullName).Check();
                Write("register removed package", "KELVO_SUCCESS (no exception)");
            }
            catch (KelvoException error)
            {
                Deploy("register removed package", error.Result);
            }
        }
        return 0;
    }
}
