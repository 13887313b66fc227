#!/usr/bin/env bash
# The public header declares exactly the functions of the export list. The header is read as a
# C compiler reads it, so comments and macros cannot pass for declarations.
# Usage: check_header.sh <C compiler> <header> <export list> [--self-test]
set -euo pipefail
cc="$1" header="$2" list="$3"
source "$(dirname "$0")/export_list.sh"

declared_functions() {
  "$cc" -E -P -x c "$header" | tr '\n' ' ' |
    grep -oE '\bkelvo[A-Z][A-Za-z0-9_]*[[:space:]]*\(' | sed -E 's/[[:space:]]*\($//' | LC_ALL=C sort
}

compare() {
  local expected="$1" declared="$2"
  if [ "$declared" != "$expected" ]; then
    echo "$header declares other functions than the export list (< list, > header):"
    diff <(echo "$expected") <(echo "$declared") || true
    return 1
  fi
}

declared=$(declared_functions)
expected=$(export_names "$list" | LC_ALL=C sort)
compare "$expected" "$declared"
echo "header: declares the $(wc -l <<<"$expected") functions of the export list, no other"

if [ "${4:-}" = "--self-test" ]; then
  # A list that lost a name must not match the header.
  if compare "$(sed 1d <<<"$expected")" "$declared" >/dev/null; then
    echo "self-test: a name missing from the list went unnoticed"
    exit 1
  fi
  echo "self-test: a name missing from the list is caught"
fi
