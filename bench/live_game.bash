# The real game in a real X window, for the benchmarks that measure it from outside
# (bench/live_window, bench/input_latency). Sourced, not run. The script that sources it
# sets TOOL (its name, for messages) first, and finds here:
#   fail, take_value and the option patterns;
#   start_display SCREEN: a private Xvfb display on a free number, exported as DISPLAY,
#     with SDL's x11 driver and SDL's dummy audio unless the caller set SDL_AUDIODRIVER;
#   resolve_game GAME: the program named by a binary or an install prefix, in $game;
#   start_game GAME RUN_DIR [ARGUMENTS...]: the game started with its settings in a
#     throwaway folder, its start line checked and its window focused ($game_pid,
#     $window, $caption);
#   game_alive, pause_for, now_us;
#   close_game: closed as the close button does, its summary line read ($frames_drawn,
#     $final_state, $final_score).
# Every process started here is stopped, and the work folder removed, on exit.
# Needs Xvfb and xdotool (scripts/setup installs them).

export LC_ALL=C  # a decimal point in $EPOCHREALTIME and in awk's numbers

readonly PROGRAM=nuv-telro-kamder
# How long the display, the start line and the window may take to appear; a loaded machine
# or a sanitizer build is slow.
readonly WAIT_S=60

fail() {
  echo "$TOOL: $*" >&2
  exit 1
}

# Sets the variable TARGET to option NAME's VALUE when it matches PATTERN, which WHAT
# describes.
take_value() {
  local name=$1 value=$2 pattern=$3 what=$4 target=$5
  [[ $value =~ $pattern ]] || fail "$name needs $what, got '$value'"
  printf -v "$target" '%s' "$value"
}

readonly SECONDS_PATTERN='^([0-9]+\.?[0-9]*|\.[0-9]+)$'
readonly COUNT_PATTERN='^[1-9][0-9]*$'
readonly SCREEN_PATTERN='^[0-9]+x[0-9]+x[0-9]+$'

# The program a GAME argument names: a binary, or an install prefix holding bin/PROGRAM.
resolve_game() {
  game=$1
  if [[ -d $game ]]; then
    game=$game/bin/$PROGRAM
  fi
  [[ -x $game ]] || fail "no program at $game (build it, or name the binary or install prefix)"
}

# ---- Processes and cleanup ------------------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/ntk-live.XXXXXX")
xvfb_pid=""
game_pid=""

stop_process() {
  local pid=$1
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  stop_process "$game_pid"
  stop_process "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A sleep that a signal to this script cuts short, so the exit trap runs at once.
pause_for() {
  sleep "$1" &
  wait $!
}

now_us() {
  echo "${EPOCHREALTIME/./}"
}

game_alive() {
  kill -0 "$game_pid" 2>/dev/null && return 0
  local status=0
  wait "$game_pid" || status=$?
  game_pid=""
  cat "$run_dir/game.out" "$run_dir/game.err" >&2
  fail "the game ended early with status $status"
}

# ---- The display ----------------------------------------------------------------------

start_display() {
  local screen=$1 tool
  for tool in Xvfb xdotool timeout; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
  done
  # Xvfb writes the display's number to the -displayfd descriptor once it takes clients.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local deadline=$((SECONDS + WAIT_S))
  until grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2 && fail "Xvfb did not start"; }
    ((SECONDS < deadline)) || fail "Xvfb reported no display within ${WAIT_S}s"
    sleep 0.1
  done
  DISPLAY=":$(<"$work/display")"
  export DISPLAY
  unset XAUTHORITY
  # No session bus: with a display and no bus address, libdbus would autolaunch a bus
  # daemon that outlives the run.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
  export SDL_VIDEODRIVER=x11
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
}

# ---- The game -------------------------------------------------------------------------

# The game's two lines on standard output: the caption and the video driver in the first,
# the final state and the score in the last.
START_PATTERN="^(.+) - [0-9]+x[0-9]+, SDL video driver '([^']*)', "
START_PATTERN+="start level [0-9]+\. Close the window to quit\.$"
SUMMARY_PATTERN='^([0-9]+) frames drawn over [0-9.]+s of play; '
SUMMARY_PATTERN+='final state ([A-Z_]+), score ([0-9]+)\.$'
readonly START_PATTERN SUMMARY_PATTERN

# Waits for standard output's line NUMBER and leaves it in $line.
wait_for_line() {
  local number=$1 what=$2 deadline=$((SECONDS + WAIT_S))
  while (($(wc -l <"$run_dir/game.out") < number)); do
    [[ -z $game_pid ]] || game_alive
    ((SECONDS < deadline)) || fail "no $what line from the game within ${WAIT_S}s"
    sleep 0.05
  done
  line=$(sed -n "${number}p" "$run_dir/game.out")
}

# Runs in the main shell, so the exit trap knows the game's process.
start_game() {
  local program=$1
  run_dir=$2
  shift 2
  mkdir -p "$run_dir/settings"
  : >"$run_dir/game.out"
  NUV_TELRO_KAMDER_SETTINGS_DIR=$run_dir/settings \
    "$program" "$@" >"$run_dir/game.out" 2>"$run_dir/game.err" &
  game_pid=$!

  wait_for_line 1 start
  [[ $line =~ $START_PATTERN ]] || fail "not the start line: '$line'"
  caption=${BASH_REMATCH[1]}
  local driver=${BASH_REMATCH[2]} windows
  [[ $driver == x11 ]] || fail "the game runs on SDL's '$driver' driver, not x11"
  windows=$(timeout "$WAIT_S" xdotool search --sync --onlyvisible --name "^$caption\$") ||
    fail "no visible window named '$caption' within ${WAIT_S}s"
  window=${windows%%$'\n'*}
  timeout 10 xdotool windowfocus --sync "$window" || fail "could not focus the game window"
}

close_game() {
  kill -TERM "$game_pid"
  local deadline=$((SECONDS + WAIT_S)) status=0
  while kill -0 "$game_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the game did not end within ${WAIT_S}s of SIGTERM"
    sleep 0.1
  done
  wait "$game_pid" || status=$?
  game_pid=""
  ((status == 0)) || { cat "$run_dir/game.err" >&2 && fail "the game exited with status $status"; }
  wait_for_line 2 summary
  [[ $line =~ $SUMMARY_PATTERN ]] || fail "not the summary line: '$line'"
  frames_drawn=${BASH_REMATCH[1]}
  final_state=${BASH_REMATCH[2]}
  final_score=${BASH_REMATCH[3]}
}
