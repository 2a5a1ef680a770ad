#!/usr/bin/env bash
# The core's layering, checked from the sources themselves: every quoted include in a folder of
# src/DiskCore must name the folder itself or one it may use (and so must an angle-bracket include that
# names a core folder). The build enforces the same through include
# folders; this check holds even when a change to the CMake files opens a way up by mistake.
# Usage: layering_check.sh <core folder>   (exit 1 and one line per fault when it does not hold)
set -euo pipefail
core="${1:?usage: layering_check.sh <core folder>}"

# Each folder and the folders it may use, directly or through the ones below it.
declare -A may_use=(
  [util]=""
  [platform]="util"
  [index]="platform util"
  [scan]="index platform util"
  [rules]="index platform util"
  [audit]="index platform util"
  [cleanup]="scan rules audit index platform util"
  [analysis]="rules audit index platform util"
  [volume]="scan rules audit index platform util"
  [progress]="audit index platform util"
  [sweep]="cleanup analysis volume progress scan rules audit index platform util"
)

faults=0
for dir in "$core"/*/; do
  folder="$(basename "$dir")"
  if [ -z "${may_use[$folder]+known}" ]; then
    echo "$folder/: a folder the layering does not know (give it a row in $(basename "$0"))"
    faults=$((faults + 1))
    continue
  fi
  allowed=" $folder ${may_use[$folder]} "
  while IFS=: read -r file line include; do
    if [[ "$include" == *\"* ]]; then
      target="${include#*\"}"
      target="${target%%\"*}"
    else
      target="${include#*<}"
      target="${target%%>*}"
      [[ "$target" == */* && -n "${may_use[${target%%/*}]+known}" ]] || continue
    fi
    if [[ "$target" != */* ]]; then
      echo "${file#"$core"/}:$line: includes \"$target\" without naming its folder"
      faults=$((faults + 1))
      continue
    fi
    used="${target%%/*}"
    if [[ "$allowed" != *" $used "* ]]; then
      echo "${file#"$core"/}:$line: includes $target, but $folder/ may not use $used/"
      faults=$((faults + 1))
    fi
  done < <(grep -nH -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$dir"*.h "$dir"*.cpp 2>/dev/null || true)
done
if [ "$faults" -gt 0 ]; then
  echo "layering broken: $faults include(s) against it"
  exit 1
fi
echo "layering holds"
