#!/usr/bin/env bash
# A layering, checked from the sources themselves: every quoted include in a folder below <root> must name
# the folder itself or one it may use (and so must an angle-bracket include that names one of the folders).
# The build enforces the same through staged include folders; this check holds even when a change to the
# CMake files opens a way up by mistake.
# Usage: layering_check.sh <root> <rules file>   (exit 1 and one line per fault when it does not hold)
# The rules file has one line per folder, "folder: the folders it may use, directly or below", and may say
# "outside: allowed" to let includes name folders that are not in the table (the model, the kit, the core);
# without it such an include is a fault.
set -euo pipefail
root="${1:?usage: layering_check.sh <root> <rules file>}"
rules="${2:?usage: layering_check.sh <root> <rules file>}"

declare -A may_use=()
outside=fault
while IFS= read -r line; do
  line="${line%%#*}"
  [[ "$line" == *:* ]] || continue
  key="$(echo "${line%%:*}" | xargs)"
  value="$(echo "${line#*:}" | xargs)"
  if [ "$key" = outside ]; then outside="$value"; else may_use[$key]="$value"; fi
done < "$rules"

faults=0
for dir in "$root"/*/; do
  folder="$(basename "$dir")"
  if [ -z "${may_use[$folder]+known}" ]; then
    echo "$folder/: a folder the layering does not know (give it a row in $(basename "$rules"))"
    faults=$((faults + 1))
    continue
  fi
  allowed=" $folder ${may_use[$folder]} "
  while IFS=: read -r file line include; do
    if [[ "$include" == *\"* ]]; then
      target="${include#*\"}"
      target="${target%%\"*}"
      [[ "$target" == *.moc ]] && continue
    else
      target="${include#*<}"
      target="${target%%>*}"
      [[ "$target" == */* && -n "${may_use[${target%%/*}]+known}" ]] || continue
    fi
    if [[ "$target" != */* ]]; then
      echo "${file#"$root"/}:$line: includes \"$target\" without naming its folder"
      faults=$((faults + 1))
      continue
    fi
    used="${target%%/*}"
    if [ -z "${may_use[$used]+known}" ] && [ "$outside" = allowed ]; then
      continue
    fi
    if [[ "$allowed" != *" $used "* ]]; then
      echo "${file#"$root"/}:$line: includes $target, but $folder/ may not use $used/"
      faults=$((faults + 1))
    fi
  done < <(grep -nH -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$dir"*.h "$dir"*.cpp 2>/dev/null || true)
done
if [ "$faults" -gt 0 ]; then
  echo "layering broken: $faults include(s) against it"
  exit 1
fi
echo "layering holds"
