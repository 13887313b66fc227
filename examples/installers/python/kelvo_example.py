#!/usr/bin/env python3
"""An installer step in Python through ctypes: composes the sample's names, installs the sample
package with its framework, asks whether it is installed (for the user, for any user, by
family), lists its users, launches its protocol, uninstalls it and asks again; then installs it
for all users, registers it, removes it for all users and tries to register it again. Each call's
status, error code, error text and answer go to the results file, one line per call.

usage: kelvo_example.py <library> <packages-dir> <results-file>
  library       libkelvo.so (Linux, with the stand-in) or KELVO.dll (Windows)
  packages-dir  the folder with the sample's two .msix files
Exit status: 0 when every call returned (the results file says what it returned), 2 for a
wrong command line.
"""
import ctypes
import os
import pathlib
import sys

STATUS_NAMES = {
    0: "KELVO_SUCCESS", 1: "KELVO_FAILURE", 2: "KELVO_INVALID_ARGUMENT", 3: "KELVO_CANCELED",
    4: "KELVO_PACKAGES_IN_USE", 7: "KELVO_BUFFER_TOO_SMALL", 8: "KELVO_PACKAGE_DOWNGRADE",
    9: "KELVO_FIREWALL_SERVICE_NOT_RUNNING", 10: "KELVO_OUT_OF_DISK_SPACE",
    11: "KELVO_PACKAGE_ALREADY_EXISTS", 12: "KELVO_BLOCKED_BY_POLICY",
    14: "KELVO_INSTALL_POLICY_FAILURE", 15: "KELVO_VOLUME_OFFLINE",
    16: "KELVO_REPOSITORY_CORRUPTED", 17: "KELVO_NOT_SUPPORTED_ON_FILE_SYSTEM",
}
BUFFER_TOO_SMALL = 7

# The library's texts are UTF-16 on every host. ctypes' c_wchar is 32 bits on Linux, so the
# texts are arrays of 16-bit units here, never c_wchar_p.
Char = ctypes.c_uint16
Text = ctypes.POINTER(Char)
Status = ctypes.c_uint32
Code = ctypes.POINTER(ctypes.c_uint32)
OutText = ctypes.POINTER(Text)
Answer = ctypes.POINTER(ctypes.c_uint8)

PROTOTYPES = {
    "kelvoInstallPackage": [Text, ctypes.POINTER(Text), ctypes.c_int32, Code, OutText],
    "kelvoInstallPackageForAllUsers": [Text, ctypes.POINTER(Text), Code, OutText, Text, ctypes.c_uint8],
    "kelvoRegisterPackage": [Text, ctypes.POINTER(Text), ctypes.c_int32, Code, OutText],
    "kelvoUninstallPackage": [Text, Code, OutText],
    "kelvoUninstallPackageForAllUsers": [Text, Code, OutText, Text],
    "kelvoIsPackageInstalledForCurrentUser": [Text, Answer, Code, OutText],
    "kelvoIsPackageWithFamilyNameInstalledForCurrentUser": [Text, Answer, Code, OutText],
    "kelvoIsPackageInstalledForAnyUser": [Text, Answer, Code, OutText],
    "kelvoGetInstalledPackageUsers": [Text, ctypes.POINTER(ctypes.POINTER(Text)), Code, OutText],
    "kelvoLaunchPackage": [Text, ctypes.c_void_p, Code, OutText],
    "kelvoGetPackageFullName": [Text, Text, Text, Text, Text, Text, ctypes.POINTER(ctypes.c_uint32)],
    "kelvoGetPackageFamilyName": [Text, Text, Text, Text, Text, ctypes.POINTER(ctypes.c_uint32)],
}


def load(library_path):
    # cdecl on every host: CDLL, never WinDLL.
    library = ctypes.CDLL(library_path)
    for name, arguments in PROTOTYPES.items():
        function = getattr(library, name)
        function.argtypes = arguments
        function.restype = Status
    # What the library hands out comes from its C runtime: msvcrt.dll on Windows, libc here.
    c_runtime = ctypes.CDLL("msvcrt" if os.name == "nt" else None)
    c_runtime.free.argtypes = [ctypes.c_void_p]
    c_runtime.free.restype = None
    return library, c_runtime.free


def text(value):
    """A NUL-terminated UTF-16 copy of value; None stays a null pointer."""
    if value is None:
        return None
    units = value.encode("utf-16-le")
    buffer = (Char * (len(units) // 2 + 1)).from_buffer_copy(units + b"\0\0")
    return ctypes.cast(buffer, Text)


def read(pointer):
    """The text at a UTF-16 pointer, up to its NUL."""
    length = 0
    while pointer[length] != 0:
        length += 1
    return ctypes.string_at(pointer, 2 * length).decode("utf-16-le")


def file_uri(path):
    return pathlib.Path(path).resolve().as_uri()


class Example:
    def __init__(self, library, free, results):
        self.library = library
        self.free = free
        self.results = results

    def outcome(self, status, code, error_text):
        """The status, code and text of a call; the text is freed here, as every caller must."""
        line = "%s code=0x%08X" % (STATUS_NAMES.get(status, str(status)), code.value)
        if error_text:
            line += ' text="%s"' % read(error_text)
            self.free(error_text)
        else:
            line += " text=-"
        return line

    def write(self, step, line):
        self.results.write("%s: %s\n" % (step, line))

    def compose(self, step, function, *fields):
        """The length protocol: ask for the size with a null buffer, then compose."""
        length = ctypes.c_uint32(0)
        status = function(*[text(f) for f in fields], None, ctypes.byref(length))
        self.write(step + " size", "%s length=%d" % (STATUS_NAMES.get(status, status), length.value))
        if status != BUFFER_TOO_SMALL:
            return None
        buffer = (Char * length.value)()
        status = function(*[text(f) for f in fields], ctypes.cast(buffer, Text), ctypes.byref(length))
        name = read(ctypes.cast(buffer, Text)) if status == 0 else None
        self.write(step, "%s %s" % (STATUS_NAMES.get(status, status), name or "-"))
        return name

    def deploy(self, step, function, *arguments, after=0):
        """A deployment or launch: its arguments, then errorCode and errorText, then the last
        `after` arguments (the machine-wide functions have some after the two)."""
        code, error_text = ctypes.c_uint32(0xFFFFFFFF), Text()
        before, behind = (arguments[:-after], arguments[-after:]) if after else (arguments, ())
        status = function(*before, ctypes.byref(code), ctypes.byref(error_text), *behind)
        self.write(step, self.outcome(status, code, error_text))

    def installed(self, step, function, name):
        # A value the library must overwrite, so that an unwritten answer shows.
        answer, code, error_text = ctypes.c_uint8(0xAA), ctypes.c_uint32(0xFFFFFFFF), Text()
        status = function(text(name), ctypes.byref(answer), ctypes.byref(code), ctypes.byref(error_text))
        self.write(step, "%s installed=%d" % (self.outcome(status, code, error_text), answer.value))

    def users(self, step, full_name):
        users, code, error_text = ctypes.POINTER(Text)(), ctypes.c_uint32(0xFFFFFFFF), Text()
        status = self.library.kelvoGetInstalledPackageUsers(
            text(full_name), ctypes.byref(users), ctypes.byref(code), ctypes.byref(error_text))
        line = self.outcome(status, code, error_text)
        sids = []
        if users:
            # Each text, then the array, with the C runtime's free.
            while users[len(sids)]:
                sids.append(read(users[len(sids)]))
            for index in range(len(sids)):
                self.free(users[index])
            self.free(users)
        self.write(step, " ".join([line, "count=%d" % len(sids)] + sids))


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    library, free = load(argv[1])
    packages = argv[2]
    name, version, architecture = "Contoso.Notes", "1.4.0.0", "x64"
    publisher = "CN=Contoso Software, O=Contoso Ltd., C=US"
    app = file_uri(os.path.join(packages, "Contoso.Notes_1.4.0.0_x64.msix"))
    framework = file_uri(os.path.join(packages, "Contoso.Runtime_2.1.0.0_neutral.msix"))
    # Outside ASCII, one character outside the BMP: the error text names it as it went in.
    missing = file_uri(os.path.join(packages, "Missing-äö€𝄞_1.0.0.0_x64.msix"))

    with open(argv[3], "w", encoding="utf-8", newline="\n") as results:
        example = Example(library, free, results)
        lib = library
        full_name = example.compose("full name", lib.kelvoGetPackageFullName,
                                    name, version, architecture, publisher, None)
        family_name = example.compose("family name", lib.kelvoGetPackageFamilyName,
                                      name, architecture, publisher, None)

        # A null-terminated array of dependency URIs.
        dependencies = (Text * 2)(text(framework), None)
        example.deploy("install missing file", lib.kelvoInstallPackage, text(missing), None, 0)
        example.deploy("install", lib.kelvoInstallPackage, text(app), dependencies, 0)
        example.installed("installed for user", lib.kelvoIsPackageInstalledForCurrentUser, full_name)
        example.installed("installed for any user", lib.kelvoIsPackageInstalledForAnyUser, full_name)
        example.installed("installed by family",
                          lib.kelvoIsPackageWithFamilyNameInstalledForCurrentUser, family_name)
        example.users("users", full_name)
        example.deploy("launch", lib.kelvoLaunchPackage, text("contoso-notes:open?note=welcome"), None)
        example.deploy("uninstall", lib.kelvoUninstallPackage, text(full_name))
        example.installed("installed for user after uninstall",
                          lib.kelvoIsPackageInstalledForCurrentUser, full_name)
        example.installed("installed for any user after uninstall",
                          lib.kelvoIsPackageInstalledForAnyUser, full_name)
        example.users("users after uninstall", full_name)

        # The machine-wide pair and registration, so that every function is called.
        example.deploy("install for all users", lib.kelvoInstallPackageForAllUsers, text(app), dependencies,
                       text(family_name), 1, after=2)
        example.installed("installed for any user after provisioning",
                          lib.kelvoIsPackageInstalledForAnyUser, full_name)
        example.deploy("register", lib.kelvoRegisterPackage, text(full_name), None, 0)
        example.installed("installed for user after registering",
                          lib.kelvoIsPackageInstalledForCurrentUser, full_name)
        example.deploy("uninstall for all users", lib.kelvoUninstallPackageForAllUsers, text(full_name),
                       text(family_name), after=1)
        example.installed("installed for any user after removal",
                          lib.kelvoIsPackageInstalledForAnyUser, full_name)
        example.deploy("register removed package", lib.kelvoRegisterPackage, text(full_name), None, 0)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
