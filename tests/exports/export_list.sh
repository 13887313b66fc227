# Sourced by the export checks: the names of the one export list, one a line, in its order.
export_names() {
  grep -vE '^[[:space:]]*(#|$)' "${1:?export list}" | sed -E 's/[[:space:]]+//g'
}
