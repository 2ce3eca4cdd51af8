# Checks shared by the install and the Debian package tests. Sourced after layout.sh;
# each check prints what is wrong and exits 1.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

require_file() {
  [[ -f "$1" && -s "$1" ]] || fail "missing or empty: $1"
}

# check_layout ROOT BUILD_DIR: everything the install puts under ROOT (a prefix), in the
# layout bindir, private_dir and assets_dir name.
check_layout() {
  local root="$1" build="$2"
  local private="$root/$private_dir"
  local assets="$root/$assets_dir"
  local launcher="$root/$bindir/$package_name"

  [[ -x "$private/$package_name" ]] || fail "the program is not at $private/$package_name"
  [[ -x "$private/ntk-diag" ]] || fail "ntk-diag is not beside the program in $private"
  # The launcher is a relative symlink, so the tree keeps working wherever it is moved.
  [[ -L "$launcher" ]] || fail "$launcher is not a symlink"
  local target
  target="$(readlink "$launcher")"
  [[ "$target" != /* ]] || fail "$launcher points at an absolute path: $target"
  [[ "$(readlink -f "$launcher")" == "$(readlink -f "$private/$package_name")" ]] ||
    fail "$launcher resolves to $(readlink -f "$launcher"), not the program"

  # The program finds its assets beside itself, wherever they really are.
  [[ "$(readlink -f "$private/assets")" == "$(readlink -f "$assets")" ]] ||
    fail "$private/assets leads to $(readlink -f "$private/assets"), not $assets"
  if [[ -L "$private/assets" ]]; then
    [[ "$(readlink "$private/assets")" != /* ]] ||
      fail "$private/assets points at an absolute path: $(readlink "$private/assets")"
  fi
  local tracks
  tracks="$(find "$assets/music" -name 'anthem_tier*.ogg' | wc -l)"
  [[ "$tracks" -eq 10 ]] || fail "expected 10 music tracks in $assets/music, found $tracks"
  local sound
  for sound in $sound_files; do
    require_file "$assets/sounds/$sound"
  done
  # The face ships only when the build had it; then its licence goes with it.
  if [[ -f "$build/bin/assets/fonts/D-DIN.ttf" ]]; then
    require_file "$assets/fonts/D-DIN.ttf"
    require_file "$assets/fonts/OFL.txt"
    require_file "$root/$doc_dir/OFL-D-DIN.txt"
  fi
  require_file "$root/$doc_dir/copyright"
  require_file "$root/$man_dir/$package_name.6.gz"

  require_file "$root/$datadir/applications/$app_id.desktop"
  require_file "$root/$datadir/metainfo/$app_id.metainfo.xml"
  # A menu finds the icon and the program through these two keys.
  local entry="$root/$datadir/applications/$app_id.desktop"
  grep -qx "Icon=$app_id" "$entry" || fail "$entry does not name the icon $app_id"
  grep -qE "^Exec=$package_name( |\$)" "$entry" || fail "$entry does not run $package_name"
  local size
  for size in $icon_sizes; do
    require_file "$root/$datadir/icons/hicolor/${size}x${size}/apps/$app_id.png"
  done
}

# check_only_two_programs ROOT: nothing the build makes for itself (tests, generators,
# tools) is installed under ROOT, a folder that holds nothing but this install.
check_only_two_programs() {
  local extra
  extra="$(find "$1" -type f -perm -u+x ! -name "$package_name" ! -name ntk-diag)"
  [[ -z "$extra" ]] || fail "unexpected programs installed: $extra"
}

# check_runs LAUNCHER DIAG: the installed programs start and find their assets. Run from a
# working directory that holds no assets.
check_runs() {
  local launcher="$1" diag="$2"

  "$launcher" --help >/dev/null || fail "$launcher --help failed"
  "$diag" tracks >tracks.out 2>tracks.err || {
    cat tracks.out tracks.err >&2
    fail "the installed ntk-diag tracks failed"
  }
  [[ "$(grep -c '^tier ' tracks.out)" -eq 10 ]] || fail "ntk-diag tracks did not judge ten tracks"
  grep -q "$(dirname "$diag")/assets/music/" tracks.out ||
    fail "ntk-diag read tracks from outside its install: $(head -1 tracks.out)"

  printf '16*3\n' | SDL_AUDIODRIVER=dummy "$diag" snapshot --out title.png >/dev/null ||
    fail "the installed ntk-diag snapshot failed"
  require_file title.png

  # A short headless run, ended the way a closed window ends it (SDL turns SIGINT into
  # the same quit event) once the start line shows the window is up and a few frames ran.
  # A script's background job starts with SIGINT ignored, which SDL respects; restore it.
  : >game.out
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy env --default-signal=INT "$launcher" \
    >game.out 2>game.err &
  local pid=$! waited=0 status=0
  until grep -q '^NUV TELRO KAMDER' game.out || ((waited >= 300)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
    waited=$((waited + 1))
  done
  sleep 0.5
  kill -INT "$pid" 2>/dev/null || true
  waited=0
  while kill -0 "$pid" 2>/dev/null && ((waited < 100)); do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "the game did not end within 10 s of the quit event"
  fi
  wait "$pid" || status=$?
  [[ "$status" -eq 0 ]] || {
    cat game.out game.err >&2
    fail "the game ended with status $status"
  }
  grep -q '^NUV TELRO KAMDER - 1280x800' game.out || fail "no start line: $(cat game.out)"
  grep -q 'frames drawn over' game.out || fail "no summary line: $(cat game.out)"
}
