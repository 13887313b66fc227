#!/usr/bin/env bash
# The library reaches the platform only through src/platform/: no file of src/ outside it calls
# a platform function. The platform's functions are those that the stand-in's SDK headers
# declare (the same names as Windows'), with the Windows loader and heap routines that only the
# Windows build could reach.
#   check_platform_boundary.sh <source root>              check <root>/src
#   check_platform_boundary.sh --self-test <source root>  also prove that a planted call is caught
set -euo pipefail

windows_only="LoadLibraryW LoadLibraryExW LoadLibraryA GetModuleHandleA GetModuleHandleExW
FreeLibrary WaitForSingleObjectEx WaitForMultipleObjects WaitForMultipleObjectsEx CreateEventW
OpenEventW HeapAlloc HeapFree CoTaskMemAlloc CoTaskMemFree wcsdup"

platform_functions() {
    local root="$1"
    {
        sed -n -E 's/^STANDIN_API[^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\(.*/\1/p' "$root"/standin/sdk/*.h
        printf '%s\n' $windows_only
    } | LC_ALL=C sort -u
}

# Prints each call "file:line: text" of a platform function in src/ outside src/platform/.
calls_outside_platform() {
    local root="$1" names="$2"
    local pattern
    pattern="\\b($(paste -sd'|' <<<"$names"))[[:space:]]*\\("
    (cd "$root" && find src -path src/platform -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print |
        LC_ALL=C sort | while read -r file; do
            # Comments name platform functions freely; only code counts.
            sed -E 's://.*$::' "$file" | grep -nE "$pattern" | sed "s|^|$file:|" || true
        done)
}

check() {
    local root="$1" names found
    names=$(platform_functions "$root")
    if [ "$(wc -l <<<"$names")" -lt 20 ]; then
        echo "found only $(wc -l <<<"$names") platform functions in $root/standin/sdk: the list is broken"
        return 2
    fi
    found=$(calls_outside_platform "$root" "$names")
    if [ -n "$found" ]; then
        echo "platform functions called outside src/platform/:"
        echo "$found"
        return 1
    fi
    echo "platform boundary: none of $(wc -l <<<"$names") platform functions is called outside src/platform/"
}

if [ "${1:-}" = "--self-test" ]; then
    root="$2"
    check "$root"
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/standin"
    cp -r "$root/src" "$scratch/src"
    cp -r "$root/standin/sdk" "$scratch/standin/sdk"
    # A commented mention is allowed; a call in a body is not.
    printf '// WaitForSingleObject(event, 0) is described here only\n' >"$scratch/src/planted.h"
    check "$scratch" >/dev/null || { echo "self-test: a comment was taken for a call"; exit 1; }
    printf 'inline void Planted(HANDLE e) { WaitForSingleObject (e, 0); }\n' >>"$scratch/src/planted.h"
    if check "$scratch" >/dev/null; then
        echo "self-test: a planted call outside src/platform/ went unnoticed"
        exit 1
    fi
    echo "self-test: a planted call outside src/platform/ is caught"
else
    check "${1:?source root}"
fi
