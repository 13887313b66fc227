#!/usr/bin/env bash
# The library's dynamic symbol table holds the twelve entry points and nothing else.
set -euo pipefail
library="$1"
expected="kelvoGetInstalledPackageUsers
kelvoGetPackageFamilyName
kelvoGetPackageFullName
kelvoInstallPackage
kelvoInstallPackageForAllUsers
kelvoIsPackageInstalledForAnyUser
kelvoIsPackageInstalledForCurrentUser
kelvoIsPackageWithFamilyNameInstalledForCurrentUser
kelvoLaunchPackage
kelvoRegisterPackage
kelvoUninstallPackage
kelvoUninstallPackageForAllUsers"
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ from the twelve entry points:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "exports: the twelve entry points, nothing else"
