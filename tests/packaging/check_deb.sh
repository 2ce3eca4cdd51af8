#!/usr/bin/env bash
# Builds the Debian package of this build with CPack and checks it: lintian finds no
# error and no warning in it (and every override it carries gives its reason), its
# control fields, that its dependencies cover the face packages and every shared library
# the programs load, and that the tree it unpacks is complete, laid out as Debian lays
# out a game, and runs. As root in CI (or with
# NTK_TEST_DPKG_INSTALL=1) it also installs the package into the machine with dpkg, plays
# from a player's PATH, removes it and checks that nothing of it is left. Exits 77 (skipped) without
# the Debian tools.
# Usage: check_deb.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
source "$build/packaging/layout.sh"
source "$(dirname "$0")/checks.sh"

for tool in cpack dpkg-deb dpkg-shlibdeps objdump lintian; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup installs dpkg-dev, binutils and lintian)"
    exit 77
  fi
done
# The package's own layout.
bindir="$deb_bindir" private_dir="$deb_private_dir" assets_dir="$deb_assets_dir"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
}
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "expected one .deb, found: ${debs[*]}"
deb="${debs[0]}"

# Debian's policy checker, warnings included. An override stands only with its reason:
# every one is the line after a comment.
lintian --fail-on error,warning --display-level '>=warning' "$deb" >"$work/lintian.log" 2>&1 &&
  ! grep -q '^[EW]: ' "$work/lintian.log" || {
  cat "$work/lintian.log" >&2
  fail "lintian found errors or warnings in the package"
}
overrides="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/lintian/overrides/$package_name")"
awk 'NF && $1 !~ /^#/ && previous !~ /^#/ { print "no reason above: " $0; bad = 1 }
     { previous = $1 } END { exit bad }' <<<"$overrides" >&2 ||
  fail "every lintian override needs its reason in a comment above it"
echo "lintian: no error and no warning"

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == "$package_name" ]] || fail "package name is '$(field Package)'"
depends="$(field Depends)"
echo "Depends: $depends"
# The package names alone, one a line.
depended="$(tr ',|' '\n\n' <<<"$depends" | sed -e 's/(.*)//' -e 's/^ *//' -e 's/ *$//')"

# The faces the game finds by family name come with the package.
for package in $face_packages; do
  grep -qxF "$package" <<<"$depended" || fail "the face package $package is not in Depends: $depends"
done

# Every library the programs load must come from a package the .deb depends on. The
# package database is asked once for all of them: each query reads all of it.
root="$work/root"
dpkg-deb -x "$deb" "$root"
prefix="$root$packaging_install_prefix"
sonames="$(for program in "$prefix/$private_dir/$package_name" "$prefix/$private_dir/ntk-diag"; do
  objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'
done | sort -u)"
owned_paths="$(dpkg -S $(sed 's|^|*/|' <<<"$sonames") 2>/dev/null || true)"
for soname in $sonames; do
  owners="$(awk -v tail="/$soname" 'substr($0, length($0) - length(tail) + 1) == tail' \
    <<<"$owned_paths" | cut -d: -f1 | sort -u)"
  [[ -n "$owners" ]] || fail "no installed package provides $soname"
  covered=no
  for owner in $owners; do
    grep -qxF "$owner" <<<"$depended" && covered=yes
  done
  [[ "$covered" == yes ]] || fail "$soname (from $owners) is not in Depends: $depends"
done

check_layout "$prefix" "$build"
check_only_two_programs "$root"
cd "$work"
mkdir settings
export NUV_TELRO_KAMDER_SETTINGS_DIR="$work/settings"
check_runs "$prefix/$bindir/$package_name" "$prefix/$private_dir/ntk-diag"
echo "the unpacked package is complete and runs"

if [[ "$(id -u)" -ne 0 || ("${CI:-}" != true && "${NTK_TEST_DPKG_INSTALL:-}" != 1) ]]; then
  echo "not installing into the machine (only as root in CI or with NTK_TEST_DPKG_INSTALL=1)"
  exit 0
fi
if dpkg-query -W -f='${Status}' "$package_name" 2>/dev/null | grep -q 'install ok installed'; then
  echo "SKIP: $package_name is already installed here; not replacing or removing it"
  exit 77
fi

# Everything the package owns, as absolute paths on the machine.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/*$' >owned
dpkg -i "$deb" >dpkg-install.log 2>&1 || {
  cat dpkg-install.log >&2
  dpkg -r "$package_name" >/dev/null 2>&1 || true
  fail "dpkg -i failed"
}
removed=no
remove_package() {
  [[ "$removed" == yes ]] || dpkg -P "$package_name" >dpkg-remove.log 2>&1
  removed=yes
}
trap 'remove_package || true; rm -rf "$work"' EXIT

# A game lands in /usr/games, which is on a player's PATH but not on root's: look it up
# as a player logging in would (the ENV_PATH of /etc/login.defs).
player_path="$(awk '$1 == "ENV_PATH" { sub(/^PATH=/, "", $2); print $2 }' /etc/login.defs 2>/dev/null)"
player_path="${player_path:-/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games}"
on_player_path() { PATH="$player_path" command -v "$package_name"; }
launcher="$(on_player_path)" || fail "$package_name is not on a player's PATH ($player_path) after dpkg -i"
check_layout "$packaging_install_prefix" "$build"
check_runs "$launcher" "$packaging_install_prefix/$private_dir/ntk-diag"

remove_package || { cat dpkg-remove.log >&2; fail "dpkg -P failed"; }
# Shared folders such as /usr/share/applications stay; every file and the package's own
# folders go.
left=""
while read -r path; do
  if [[ -e "$path" || -L "$path" ]] && ! [[ -d "$path" && "$path" != *"$package_name"* ]]; then
    left+="$path "
  fi
done <owned
[[ -z "$left" ]] || fail "left behind after removal: $left"
! on_player_path >/dev/null || fail "$package_name is still on a player's PATH after removal"
echo "installed with dpkg, played from PATH and removed without a trace"
