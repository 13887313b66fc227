#!/usr/bin/env bash
# The library's dynamic symbol table holds the names of the export list and nothing else.
# Usage: check_exports.sh <library> <export list>
set -euo pipefail
library="$1"
source "$(dirname "$0")/export_list.sh"
expected=$(export_names "$2" | LC_ALL=C sort)
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ from the export list (< list, > library):"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "exports: the $(wc -l <<<"$expected") names of the export list, nothing else"
