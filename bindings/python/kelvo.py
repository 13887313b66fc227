"""KELVO's twelve functions for Python, through ctypes.

    import kelvo
    library = kelvo.load()            # KELVO.dll on Windows, libkelvo.so elsewhere; or a path
    result = library.install_package("file:///C:/Setup/app.msix", ["file:///C:/Setup/framework.msix"])
    if not result.ok:
        print(result.status_name, hex(result.code), result.text)
    library.is_package_installed_for_current_user(full_name).check()   # True/False, or KelvoError

Every call returns a Result: the status, the platform's error code and error text, and the
answer (value). Result.check() gives the answer or raises KelvoError, which carries the same
status, code and text. The texts and the users list the library hands out are copied into
Python strings and freed here, with the C runtime that allocated them (msvcrt.dll's free on
Windows, libc's elsewhere).

On Windows the process must be 32-bit: KELVO.dll is a 32-bit DLL.
"""
import ctypes
import ctypes.util
import os

__all__ = ["load", "Kelvo", "Result", "KelvoError", "STATUS_NAMES"]

STATUS_NAMES = {
    0: "KELVO_SUCCESS", 1: "KELVO_FAILURE", 2: "KELVO_INVALID_ARGUMENT", 3: "KELVO_CANCELED",
    4: "KELVO_PACKAGES_IN_USE", 7: "KELVO_BUFFER_TOO_SMALL", 8: "KELVO_PACKAGE_DOWNGRADE",
    9: "KELVO_FIREWALL_SERVICE_NOT_RUNNING", 10: "KELVO_OUT_OF_DISK_SPACE",
    11: "KELVO_PACKAGE_ALREADY_EXISTS", 12: "KELVO_BLOCKED_BY_POLICY",
    14: "KELVO_INSTALL_POLICY_FAILURE", 15: "KELVO_VOLUME_OFFLINE",
    16: "KELVO_REPOSITORY_CORRUPTED", 17: "KELVO_NOT_SUPPORTED_ON_FILE_SYSTEM",
}
SUCCESS = 0
BUFFER_TOO_SMALL = 7

# The library's texts are UTF-16 on every host. ctypes' c_wchar is 32 bits on Linux, so texts
# are arrays of 16-bit units, never c_wchar_p.
_Char = ctypes.c_uint16
_Text = ctypes.POINTER(_Char)
_Status = ctypes.c_uint32
_Code = ctypes.POINTER(ctypes.c_uint32)
_OutText = ctypes.POINTER(_Text)
_Answer = ctypes.POINTER(ctypes.c_uint8)
_Length = ctypes.POINTER(ctypes.c_uint32)

_PROTOTYPES = {
    "kelvoInstallPackage": [_Text, ctypes.POINTER(_Text), ctypes.c_int32, _Code, _OutText],
    "kelvoInstallPackageForAllUsers": [_Text, ctypes.POINTER(_Text), _Code, _OutText, _Text, ctypes.c_uint8],
    "kelvoRegisterPackage": [_Text, ctypes.POINTER(_Text), ctypes.c_int32, _Code, _OutText],
    "kelvoUninstallPackage": [_Text, _Code, _OutText],
    "kelvoUninstallPackageForAllUsers": [_Text, _Code, _OutText, _Text],
    "kelvoIsPackageInstalledForCurrentUser": [_Text, _Answer, _Code, _OutText],
    "kelvoIsPackageWithFamilyNameInstalledForCurrentUser": [_Text, _Answer, _Code, _OutText],
    "kelvoIsPackageInstalledForAnyUser": [_Text, _Answer, _Code, _OutText],
    "kelvoGetInstalledPackageUsers": [_Text, ctypes.POINTER(ctypes.POINTER(_Text)), _Code, _OutText],
    "kelvoLaunchPackage": [_Text, ctypes.c_void_p, _Code, _OutText],
    "kelvoGetPackageFullName": [_Text, _Text, _Text, _Text, _Text, _Text, _Length],
    "kelvoGetPackageFamilyName": [_Text, _Text, _Text, _Text, _Text, _Length],
}


class Result:
    """What one call gave: status (int), code (the platform's error code), text (its error
    text, or None) and value (the answer: a bool, a list of user SIDs, a name, or None)."""

    __slots__ = ("status", "code", "text", "value")

    def __init__(self, status, code=0, text=None, value=None):
        self.status, self.code, self.text, self.value = status, code, text, value

    @property
    def ok(self):
        return self.status == SUCCESS

    @property
    def status_name(self):
        return STATUS_NAMES.get(self.status, "status %d" % self.status)

    def check(self):
        """The answer on success; else raises KelvoError with this status, code and text."""
        if not self.ok:
            raise KelvoError(self)
        return self.value

    def __repr__(self):
        return "Result(%s, code=0x%08X, text=%r, value=%r)" % (self.status_name, self.code, self.text,
                                                               self.value)


class KelvoError(Exception):
    """A call that did not succeed: status, status_name, code and text as in its Result."""

    def __init__(self, result):
        self.result = result
        self.status, self.code, self.text = result.status, result.code, result.text
        self.status_name = result.status_name
        message = "%s (0x%08X)" % (self.status_name, self.code)
        super().__init__(message + (": " + self.text if self.text else ""))


def _text(value, keep):
    """A NUL-terminated UTF-16 copy of value (None stays a null pointer); the buffer goes into
    keep so that it lives until the call has returned."""
    if value is None:
        return None
    units = value.encode("utf-16-le")
    buffer = (_Char * (len(units) // 2 + 1)).from_buffer_copy(units + b"\0\0")
    keep.append(buffer)
    return ctypes.cast(buffer, _Text)


def _text_list(values, keep):
    """A null-terminated array of texts; None or an empty sequence is a null list."""
    if not values:
        return None
    array = (_Text * (len(values) + 1))(*[_text(v, keep) for v in values], None)
    keep.append(array)
    return array


def _read(pointer):
    """The text at a UTF-16 pointer, up to its NUL."""
    length = 0
    while pointer[length] != 0:
        length += 1
    return ctypes.string_at(pointer, 2 * length).decode("utf-16-le")


def _default_library():
    if os.name == "nt":
        return "KELVO.dll"
    # The development link first (libkelvo-dev, a build tree), then the runtime's soname.
    for candidate in ("libkelvo.so", ctypes.util.find_library("kelvo")):
        if candidate:
            try:
                ctypes.CDLL(candidate)
                return candidate
            except OSError:
                pass
    return "libkelvo.so"


class Kelvo:
    """KELVO loaded from path (default: KELVO.dll on Windows, libkelvo.so elsewhere)."""

    def __init__(self, path=None):
        # cdecl on every host: CDLL, never WinDLL.
        self._library = ctypes.CDLL(path or _default_library())
        for name, arguments in _PROTOTYPES.items():
            function = getattr(self._library, name)
            function.argtypes = arguments
            function.restype = _Status
        c_runtime = ctypes.CDLL("msvcrt" if os.name == "nt" else None)
        self._free = c_runtime.free
        self._free.argtypes = [ctypes.c_void_p]
        self._free.restype = None

    def _take(self, pointer):
        """The library's text as a str, freed (a null pointer: None)."""
        if not pointer:
            return None
        value = _read(pointer)
        self._free(pointer)
        return value

    def _call(self, function, before, after=(), value=None):
        """A call whose errorCode and errorText come after the arguments `before` (and before
        `after`); value() gives the answer once the text has been taken."""
        code, error_text = ctypes.c_uint32(0), _Text()
        status = function(*before, ctypes.byref(code), ctypes.byref(error_text), *after)
        return Result(status, code.value, self._take(error_text), value() if value else None)

    def install_package(self, package_uri, dependency_uris=None, options=0):
        keep = []
        return self._call(self._library.kelvoInstallPackage,
                          (_text(package_uri, keep), _text_list(dependency_uris, keep), options))

    def install_package_for_all_users(self, package_uri, family_name, dependency_uris=None,
                                      provision=True):
        keep = []
        return self._call(self._library.kelvoInstallPackageForAllUsers,
                          (_text(package_uri, keep), _text_list(dependency_uris, keep)),
                          (_text(family_name, keep), 1 if provision else 0))

    def register_package(self, full_name, dependency_full_names=None, options=0):
        keep = []
        return self._call(self._library.kelvoRegisterPackage,
                          (_text(full_name, keep), _text_list(dependency_full_names, keep), options))

    def uninstall_package(self, full_name):
        keep = []
        return self._call(self._library.kelvoUninstallPackage, (_text(full_name, keep),))

    def uninstall_package_for_all_users(self, full_name, family_name):
        keep = []
        return self._call(self._library.kelvoUninstallPackageForAllUsers, (_text(full_name, keep),),
                          (_text(family_name, keep),))

    def launch_package(self, launch_uri):
        keep = []
        return self._call(self._library.kelvoLaunchPackage, (_text(launch_uri, keep), None))

    def _installed(self, function, name):
        keep, answer = [], ctypes.c_uint8(0)
        return self._call(function, (_text(name, keep), ctypes.byref(answer)),
                          value=lambda: answer.value != 0)

    def is_package_installed_for_current_user(self, full_name):
        return self._installed(self._library.kelvoIsPackageInstalledForCurrentUser, full_name)

    def is_package_with_family_name_installed_for_current_user(self, family_name):
        return self._installed(self._library.kelvoIsPackageWithFamilyNameInstalledForCurrentUser,
                               family_name)

    def is_package_installed_for_any_user(self, full_name):
        return self._installed(self._library.kelvoIsPackageInstalledForAnyUser, full_name)

    def get_installed_package_users(self, full_name):
        """The users' SIDs as a list (value); every text and the array are freed here."""
        keep, users = [], ctypes.POINTER(_Text)()
        result = self._call(self._library.kelvoGetInstalledPackageUsers,
                            (_text(full_name, keep), ctypes.byref(users)))
        sids = []
        if result.ok and users:
            while users[len(sids)]:
                sids.append(_read(users[len(sids)]))
            for index in range(len(sids)):
                self._free(users[index])
            self._free(users)
        result.value = sids
        return result

    def _compose(self, function, fields):
        """The length protocol: the size with a null buffer, then the name into one of it."""
        keep, length = [], ctypes.c_uint32(0)
        texts = [_text(field, keep) for field in fields]
        status = function(*texts, None, ctypes.byref(length))
        if status != BUFFER_TOO_SMALL:
            return Result(status)
        buffer = (_Char * length.value)()
        status = function(*texts, ctypes.cast(buffer, _Text), ctypes.byref(length))
        return Result(status, value=_read(ctypes.cast(buffer, _Text)) if status == SUCCESS else None)

    def get_package_full_name(self, name, version, architecture, publisher, resource_id=None):
        return self._compose(self._library.kelvoGetPackageFullName,
                             (name, version, architecture, publisher, resource_id))

    def get_package_family_name(self, name, architecture, publisher, resource_id=None):
        return self._compose(self._library.kelvoGetPackageFamilyName,
                             (name, architecture, publisher, resource_id))


def load(path=None):
    """KELVO from path, or from KELVO.dll on Windows and libkelvo.so elsewhere."""
    return Kelvo(path)
