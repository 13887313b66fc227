# shellcheck shell=bash
# Shared by the scripts that run KELVO.dll under Wine (sourced, not run): the Debian packages,
# a fresh 32-bit prefix and the stand-in's runtime classes registered in it.

# kelvo_install_packages <package>...: installs those not installed yet (i386 ones included).
kelvo_install_packages() {
  local package missing=() sudo=""
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # wine32 is an i386 package.
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# kelvo_wine_prefix <dir>: a fresh 32-bit prefix there, headless (console programs need no
# display), exported for the wine commands that follow.
kelvo_wine_prefix() {
  export WINEPREFIX="$1" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
}

# kelvo_register_standin <kelvo-standin.dll>: the platform's combase finds a runtime class's
# DLL through the registry.
kelvo_register_standin() {
  local standin_dll class key
  standin_dll="$(winepath -w "$1")"
  for class in Windows.Foundation.Uri Windows.Management.Deployment.PackageManager Windows.System.Launcher; do
    key="HKLM\\Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\$class"
    wine reg add "$key" /v DllPath /t REG_SZ /d "$standin_dll" /f >/dev/null 2>&1
    wine reg add "$key" /v ActivationType /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wine reg add "$key" /v Threading /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wine reg query "$key" /v DllPath 2>/dev/null | grep -q kelvo-standin.dll ||
      { echo "could not register $class" >&2; return 1; }
  done
}
