#!/usr/bin/env bash
# Installs this build into a scratch prefix and checks that the installed programs find
# every asset from anywhere: the layout, the launcher symlink, ntk-diag's track check run
# from another working directory, and a short headless run of the game through the symlink.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
source "$build/packaging/layout.sh"
source "$(dirname "$0")/checks.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with space"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

check_layout "$prefix" "$build"
check_only_two_programs "$prefix"

# The installed copy must not lean on the build folder or the working directory.
cd "$work"
mkdir settings
export NUV_TELRO_KAMDER_SETTINGS_DIR="$work/settings"
check_runs "$prefix/$bindir/$package_name" "$prefix/$private_dir/ntk-diag"
echo "installed layout under $prefix is complete and runs"
