#!/usr/bin/env python3
"""An installer step in Python through the kelvo module (bindings/python/kelvo.py): composes
the sample's names, installs the sample package with its framework, asks whether it is
installed (for the user, for any user, by family), lists its users, launches its protocol,
uninstalls it and asks again; then installs it for all users, registers it, removes it for all
users and tries to register it again. Each call's status, error code, error text and answer go
to the results file, one line per call.

usage: kelvo_example.py <library> <packages-dir> <results-file>
  library       libkelvo.so (Linux, with the stand-in) or KELVO.dll (Windows)
  packages-dir  the folder with the sample's two .msix files
The kelvo module is found beside this script's bindings/ folder of a release, or on PYTHONPATH.
Exit status: 0 when every call returned (the results file says what it returned), 2 for a
wrong command line.
"""
import os
import pathlib
import sys

import kelvo


def file_uri(path):
    return pathlib.Path(path).resolve().as_uri()


def outcome(result):
    line = "%s code=0x%08X" % (result.status_name, result.code)
    return line + (' text="%s"' % result.text if result.text is not None else " text=-")


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    library = kelvo.load(argv[1])
    packages = argv[2]
    name, version, architecture = "Contoso.Notes", "1.4.0.0", "x64"
    publisher = "CN=Contoso Software, O=Contoso Ltd., C=US"
    app = file_uri(os.path.join(packages, "Contoso.Notes_1.4.0.0_x64.msix"))
    framework = file_uri(os.path.join(packages, "Contoso.Runtime_2.1.0.0_neutral.msix"))
    # Outside ASCII, one character outside the BMP: the error text names it as it went in.
    missing = file_uri(os.path.join(packages, "Missing-äö€𝄞_1.0.0.0_x64.msix"))

    with open(argv[3], "w", encoding="utf-8", newline="\n") as results:
        def write(step, line):
            results.write("%s: %s\n" % (step, line))

        def compose(step, result):
            write(step, "%s %s" % (result.status_name, result.value or "-"))
            return result.value

        def deploy(step, result):
            write(step, outcome(result))

        def installed(step, result):
            write(step, "%s installed=%d" % (outcome(result), 1 if result.value else 0))

        def users(step, result):
            write(step, " ".join([outcome(result), "count=%d" % len(result.value)] + result.value))

        full_name = compose("full name", library.get_package_full_name(name, version, architecture, publisher))
        family_name = compose("family name", library.get_package_family_name(name, architecture, publisher))

        deploy("install missing file", library.install_package(missing))
        deploy("install", library.install_package(app, [framework]))
        installed("installed for user", library.is_package_installed_for_current_user(full_name))
        installed("installed for any user", library.is_package_installed_for_any_user(full_name))
        installed("installed by family",
                  library.is_package_with_family_name_installed_for_current_user(family_name))
        users("users", library.get_installed_package_users(full_name))
        deploy("launch", library.launch_package("contoso-notes:open?note=welcome"))
        deploy("uninstall", library.uninstall_package(full_name))
        installed("installed for user after uninstall", library.is_package_installed_for_current_user(full_name))
        installed("installed for any user after uninstall", library.is_package_installed_for_any_user(full_name))
        users("users after uninstall", library.get_installed_package_users(full_name))

        # The machine-wide pair and registration, so that every function is called.
        deploy("install for all users", library.install_package_for_all_users(app, family_name, [framework]))
        installed("installed for any user after provisioning", library.is_package_installed_for_any_user(full_name))
        deploy("register", library.register_package(full_name))
        installed("installed for user after registering", library.is_package_installed_for_current_user(full_name))
        deploy("uninstall for all users", library.uninstall_package_for_all_users(full_name, family_name))
        installed("installed for any user after removal", library.is_package_installed_for_any_user(full_name))
        # The binding's exception form: the same status, code and text.
        try:
            library.register_package(full_name).check()
            write("register removed package", "KELVO_SUCCESS (no error raised)")
        except kelvo.KelvoError as error:
            write("register removed package", outcome(error.result))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
