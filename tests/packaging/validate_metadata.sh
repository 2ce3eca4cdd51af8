#!/usr/bin/env bash
# Validates the desktop entries or the AppStream metainfo in the packaging folder with
# the freedesktop tools. Exits 77 (skipped) when the tool is not installed.
# Usage: validate_metadata.sh desktop|appstream PACKAGING_DIR
set -euo pipefail
kind="$1"
dir="$2"

case "$kind" in
  desktop) tool=(desktop-file-validate) pattern='*.desktop' ;;
  appstream) tool=(appstreamcli validate --no-net --explain) pattern='*.metainfo.xml' ;;
  *) echo "unknown kind '$kind'" >&2; exit 2 ;;
esac

if ! command -v "${tool[0]}" >/dev/null; then
  echo "SKIP: ${tool[0]} is not installed (scripts/setup installs it)"
  exit 77
fi

shopt -s nullglob
files=("$dir"/$pattern)
((${#files[@]} > 0)) || { echo "FAIL: no $pattern in $dir" >&2; exit 1; }
for file in "${files[@]}"; do
  # desktop-file-validate reports hints on stdout yet exits 0; only errors fail it.
  output="$("${tool[@]}" "$file" 2>&1)" || { echo "$output" >&2; echo "FAIL: $file" >&2; exit 1; }
  echo "$output"
  if [[ "$kind" == desktop ]] && grep -q 'error:' <<<"$output"; then
    echo "FAIL: $file" >&2
    exit 1
  fi
done
echo "valid: ${files[*]}"
