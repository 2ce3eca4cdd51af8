#!/usr/bin/env bash
# The real game in a real X window: starts a private Xvfb display, runs the game with
# SDL's x11 driver, drives it with real key presses, captures the window and checks the
# title, play and pause screens by their defining pixels, then closes it with SIGTERM
# (which SDL turns into its quit event, as the close button does) and checks the summary
# line and the exit status.
#
# On a screen of another size than 1280x800 the display gets a window manager, and the
# run checks that the window opens inside the screen at 16:10, that the poster shows
# whole in it, that Alt+Enter takes the screen with the poster centred on the page
# ground (and does not start the game), that play goes on in full screen, and that F11
# gives the window back.
#
# With NTK_E2E_PAD=1, GAME is ntk-pad-window (the game with a virtual game controller
# plugged in, driven through its standard input) and every press is made on the pad
# instead; the run then also resumes with the pad and checks that pulling the pad out
# pauses the game.
#
# Usage: real_window.sh GAME DIAG SOURCE_DIR [SCREEN]
#   GAME        the nuv-telro-kamder binary
#   DIAG        the ntk-diag binary, which renders the expected screens offscreen
#   SOURCE_DIR  the source tree, whose headers hold the layout boxes and the palette
#   SCREEN      the Xvfb screen, WxH (default 1280x800, which the window fills exactly)
# Environment: NTK_SKIP_E2E=1 skips (status 77) when the X tools are missing or Xvfb
#   cannot start; a screen of another size skips when no window manager (evilwm,
#   which scripts/setup installs) is there;
#   NTK_E2E_BUDGET_S bounds the whole run (default 240 s).
set -euo pipefail

readonly SKIP_STATUS=77
readonly BUDGET_S=${NTK_E2E_BUDGET_S:-240}

# Everything runs under one time guard, so a stuck display, window or game can never hang
# CI. timeout signals its whole process group, which takes Xvfb and the game down too.
if [[ -z ${NTK_E2E_GUARDED:-} ]]; then
  export NTK_E2E_GUARDED=1
  exec timeout --kill-after=15 "$BUDGET_S" bash "$0" "$@"
fi

if (($# != 3 && $# != 4)); then
  echo "usage: $0 GAME DIAG SOURCE_DIR [SCREEN]" >&2
  exit 2
fi
readonly GAME=$1 DIAG=$2 SOURCE_DIR=$3

readonly CAPTION="NUV TELRO KAMDER"
readonly PAD=${NTK_E2E_PAD:-0}
readonly FRAME_SIZE="1280x800"
readonly SCREEN_SIZE=${4:-$FRAME_SIZE}
[[ $SCREEN_SIZE =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "bad screen size $SCREEN_SIZE" >&2; exit 2; }
readonly SCREEN_W=${BASH_REMATCH[1]} SCREEN_H=${BASH_REMATCH[2]}
# The window fills a 1280x800 screen exactly, with no window manager, as it always did;
# any other screen is the letterboxed run.
if [[ $SCREEN_SIZE == "$FRAME_SIZE" ]]; then fitted=0; else fitted=1; fi
readonly fitted
# How long one screen, line or exit may take to appear; the sanitizer build is slow.
readonly WAIT_S=60
# Largest per-channel difference between a box's mean in the window and in the
# offscreen frame of the same screen.
readonly CHANNEL_TOLERANCE=10
# A locked cell's mean lies at least this far (RGB distance) from the playfield ground.
readonly CELL_MIN_DISTANCE=40

fail() {
  echo "FAIL [${SECONDS}s]: $*" >&2
  exit 1
}

ok() {
  echo "ok [${SECONDS}s]: $*"
}

# "status N", with the signal's name when a signal ended the process.
describe_status() {
  if (($1 > 128)); then
    echo "status $1 (SIG$(kill -l $(($1 - 128))))"
  else
    echo "status $1"
  fi
}

# ---- Tools ------------------------------------------------------------------------

missing=()
for tool in Xvfb xdotool import convert identify timeout; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
# Without a display server there is no test, which must be loud unless asked for.
skip_or_fail() {
  if [[ ${NTK_SKIP_E2E:-} == 1 ]]; then
    echo "SKIP: $* (NTK_SKIP_E2E=1)"
    exit "$SKIP_STATUS"
  fi
  fail "$* (scripts/setup installs Xvfb, xdotool and ImageMagick; NTK_SKIP_E2E=1 skips this test)"
}

if ((${#missing[@]} > 0)); then
  skip_or_fail "${missing[*]} not installed"
fi
# Decorations and full screen are a window manager's: without one there is nothing to
# fit the window to or take the screen for it.
if ((fitted)) && ! command -v evilwm >/dev/null; then
  echo "SKIP: the letterboxed run needs a window manager: evilwm is not installed (scripts/setup installs it)"
  exit "$SKIP_STATUS"
fi
for file in "$GAME" "$DIAG"; do
  [[ -x $file ]] || fail "no program at $file"
done

# ---- Work folder and cleanup ------------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/ntk-e2e.XXXXXX")
xvfb_pid=""
game_pid=""
expected_pid=""
passed=0

wm_pid=""

stop_process() {
  local pid=$1
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

cleanup() {
  stop_process "$expected_pid"
  stop_process "$game_pid"
  stop_process "$wm_pid"
  stop_process "$xvfb_pid"
  if ((passed)); then
    rm -rf "$work"
  else
    echo "The game's output, the captures and the expected frames are kept in $work" >&2
  fi
}
trap cleanup EXIT
trap 'fail "stopped after the ${BUDGET_S}s time guard or by a signal"' TERM INT

# ---- Reading the source of truth --------------------------------------------------

# "x y w h" of `inline constexpr Rect NAME{x, y, w, h};` in a header.
header_rect() {
  local header=$SOURCE_DIR/$1 name=$2 rect
  rect=$(sed -n "s/.*constexpr Rect $name{\([0-9, ]*\)};.*/\1/p" "$header" | tr -d ,)
  [[ $rect =~ ^[0-9]+\ [0-9]+\ [0-9]+\ [0-9]+$ ]] || fail "no Rect $name in $header"
  echo "$rect"
}

header_int() {
  local header=$SOURCE_DIR/$1 name=$2 value
  value=$(sed -n "s/.*constexpr int $name = \([0-9]*\);.*/\1/p" "$header")
  [[ $value =~ ^[0-9]+$ ]] || fail "no int $name in $header"
  echo "$value"
}

# The palette as lines of "token r g b", read from its one table.
palette_file=$work/palette.txt
sed -n 's/.*{"\([a-z.]*\)", "#\([0-9A-Fa-f]\{6\}\)"}.*/\1 \2/p' "$SOURCE_DIR/poster/theme.hpp" |
  while read -r token hex; do
    printf '%s %d %d %d\n' "$token" "0x${hex:0:2}" "0x${hex:2:2}" "0x${hex:4:2}"
  done >"$palette_file"
(($(wc -l <"$palette_file") >= 3)) || fail "no palette in poster/theme.hpp"

palette_rgb() {
  local rgb
  rgb=$(awk -v t="$1" '$1 == t { print $2, $3, $4 }' "$palette_file")
  [[ -n $rgb ]] || fail "no palette token $1"
  echo "$rgb"
}

nearest_token() {
  awk -v r="$1" -v g="$2" -v b="$3" '
    { d = (r - $2) ^ 2 + (g - $3) ^ 2 + (b - $4) ^ 2
      if (best == "" || d < best_d) { best = $1; best_d = d } }
    END { print best }' "$palette_file"
}

# ---- Layout -----------------------------------------------------------------------

rect=$(header_rect poster/render_field.hpp FRAME_OUTER_BOX)
read -r frame_x frame_y _ frame_h <<<"$rect"
rect=$(header_rect poster/render_field.hpp BANNER_BOX)
read -r banner_x _ _ _ <<<"$rect"
rect=$(header_rect poster/textures.hpp PLAYFIELD_INNER_BOX)
read -r field_x field_y field_w field_h <<<"$rect"
rect=$(header_rect screens/screen_overlay.hpp CARD_BOX)
read -r card_x card_y card_w card_h <<<"$rect"
rect=$(header_rect screens/screen_title.hpp PLATE_A_BOX)
read -r plate_x plate_y plate_w plate_h <<<"$rect"
board_cols=$(header_int rules/board.hpp BOARD_COLS)
visible_rows=$(header_int rules/board.hpp BOARD_VISIBLE_ROWS)
cell=$((field_w / board_cols))
band=$((field_x - frame_x))

# A box is "WxH+X+Y" (ImageMagick geometry).
box() { echo "$3x$4+$1+$2"; }
# The inside of one visible cell (visible row 0 at the top), clear of its edge.
cell_box() {
  local row=$1 col=$2 inset=4
  box $((field_x + col * cell + inset)) $((field_y + row * cell + inset)) \
    $((cell - 2 * inset)) $((cell - 2 * inset))
}
# A strip down one column of cells through the middle rows, where no piece can be: the
# falling piece stays near its spawn columns and the stack is one piece high.
column_box() {
  local col=$1 inset=6
  box $((field_x + col * cell + inset)) $((field_y + 4 * cell)) $((cell - 2 * inset)) \
    $(((visible_rows - 8) * cell))
}

# Each check is "LABEL GEOMETRY EXPECTED": EXPECTED is a palette token the box's mean must
# be nearest to, or "-" when the box is only compared with the offscreen frame.
title_checks=(
  "title-plate $(box $((plate_x + plate_w - 224)) $((plate_y + 32)) 192 $((plate_h / 2))) ink.red.deep"
  "title-ground $(box 16 16 64 64) -"
)
play_checks=(
  "frame-left $(box $((frame_x + 4)) $((frame_y + frame_h / 3)) $((band - 8)) $((frame_h / 3))) ink.red"
  "frame-right $(box $((field_x + field_w + 4)) $((frame_y + frame_h / 3)) $((band - 8)) $((frame_h / 3))) ink.red"
  "frame-top $(box $((field_x + 16)) $((frame_y + 4)) $((field_w - 32)) $((band - 8))) ink.red"
  "frame-bottom $(box $((field_x + 16)) $((field_y + field_h + 4)) $((field_w - 32)) $((band - 8))) ink.red"
  "ground-left-column $(column_box 0) ink.black"
  "ground-right-column $(column_box $((board_cols - 1))) ink.black"
)
pause_checks=(
  "card-left-border $(box "$card_x" $((card_y + card_h / 4)) 3 $((card_h / 2))) ink.black"
  "card-right-border $(box $((card_x + card_w - 3)) $((card_y + card_h / 4)) 3 $((card_h / 2))) ink.black"
  "card-top-border $(box $((card_x + card_w / 4)) "$card_y" $((card_w / 2)) 3) ink.black"
  "card-paper $(box $((card_x + 32)) $((card_y + card_h - 60)) $((card_w - 64)) 24) paper.cream"
  "scrim-over-frame $(box $((frame_x + 4)) $((card_y + card_h + 16)) $((band - 8)) 96) -"
  "scrim-over-ground $(box 4 $((card_y + 64)) $((banner_x - 8)) 200) -"
)

# A scaled window blurs a box a few pixels wide into its neighbours: the letterboxed run
# checks the boxes that stay wide once scaled.
if ((fitted)); then
  wide_checks() {
    local check geometry
    for check in "$@"; do
      read -r _ geometry _ <<<"$check"
      [[ $geometry =~ ^([0-9]+)x([0-9]+) ]] || continue
      ((BASH_REMATCH[1] >= 8 && BASH_REMATCH[2] >= 8)) && echo "$check"
    done
  }
  mapfile -t pause_checks < <(wide_checks "${pause_checks[@]}")
fi

# ---- Pixels -----------------------------------------------------------------------

# "r g b" per line: the rounded mean of each box of a picture, from one decode.
box_means() {
  local picture=$1 geometry
  shift
  local crops=()
  for geometry in "$@"; do
    crops+=("(" -clone 0 -crop "$geometry" +repage ")")
  done
  convert "$picture" "${crops[@]}" -delete 0 -format \
    '%[fx:round(255*mean.r)] %[fx:round(255*mean.g)] %[fx:round(255*mean.b)]\n' info:
}

# The geometries of a list of checks, one per line.
geometries() {
  local check
  for check in "$@"; do
    read -r _ geometry _ <<<"$check"
    echo "$geometry"
  done
}

# Checks each box of a capture against the offscreen frame of the same screen (its means
# kept in EXPECTED) and, where the check names one, against the palette; prints one line
# per box that does not match and fails when any does not.
check_boxes() {
  local capture=$1 expected=$2
  shift 2
  local bad=0 got_means i=0 label geometry token got want nearest
  mapfile -t boxes < <(geometries "$@")
  got_means=$(box_means "$capture" "${boxes[@]}") || return 1
  mapfile -t got_lines <<<"$got_means"
  mapfile -t want_lines <"$expected"
  for check in "$@"; do
    read -r label geometry token <<<"$check"
    got=${got_lines[i]}
    want=${want_lines[i]}
    i=$((i + 1))
    if ! awk -v got="$got" -v want="$want" -v tol="$CHANNEL_TOLERANCE" 'BEGIN {
           if (split(got, a, " ") != 3 || split(want, b, " ") != 3) exit 1
           for (i = 1; i <= 3; i++) if (a[i] - b[i] > tol || b[i] - a[i] > tol) exit 1 }'; then
      echo "  $label $geometry: window $got, offscreen frame $want"
      bad=1
    fi
    if [[ $token != - ]]; then
      # shellcheck disable=SC2086
      nearest=$(nearest_token $got)
      if [[ $nearest != "$token" ]]; then
        echo "  $label $geometry: window $got is nearest $nearest, not $token"
        bad=1
      fi
    fi
  done
  return "$bad"
}

# At least one of the two bottom cells of the leftmost column holds a locked cell: the
# piece was moved to the wall and hard-dropped.
check_locked_bottom_left() {
  local capture=$1 ground row got
  ground=$(palette_rgb ink.black)
  cells=$(box_means "$capture" "$(cell_box $((visible_rows - 1)) 0)" \
    "$(cell_box $((visible_rows - 2)) 0)") || return 1
  while read -r got; do
    if awk -v got="$got" -v ground="$ground" -v min="$CELL_MIN_DISTANCE" 'BEGIN {
         split(got, a, " "); split(ground, b, " ")
         d = 0; for (i = 1; i <= 3; i++) d += (a[i] - b[i]) ^ 2
         exit !(d >= min * min) }'; then
      return 0
    fi
  done <<<"$cells"
  echo "  bottom-left cells: only playfield ground, no locked piece at the left wall"
  return 1
}

# "x y w h" of the largest centred 16:10 rectangle of a WxH output, as the game fits
# its frame into its window.
fitted_rect() {
  awk -v W="$1" -v H="$2" 'BEGIN {
    if (W * 800 <= H * 1280) { w = W; h = int(W * 800 / 1280) } else { h = H; w = int(H * 1280 / 800) }
    print int((W - w) / 2), int((H - h) / 2), w, h }'
}

# Every margin the fitted rectangle leaves (wider than a pixel or two) is the page ground.
check_margins() {
  local picture=$1 w=$2 h=$3 x y fw fh margins=() got nearest
  read -r x y fw fh <<<"$(fitted_rect "$w" "$h")"
  ((x >= 4)) && margins+=("$(box 0 0 "$x" "$h")" "$(box $((x + fw)) 0 $((w - x - fw)) "$h")")
  ((y >= 4)) && margins+=("$(box 0 0 "$w" "$y")" "$(box 0 $((y + fh)) "$w" $((h - y - fh)))")
  ((${#margins[@]} > 0)) || return 0
  while read -r got; do
    # shellcheck disable=SC2086
    nearest=$(nearest_token $got)
    if [[ $nearest != paper.cream ]]; then
      echo "  a margin of the ${w}x${h} window is $got, nearest $nearest, not paper.cream"
      return 1
    fi
  done < <(box_means "$picture" "${margins[@]}")
}

# MIFF, since encoding a PNG takes seconds on a loaded machine. A window of the frame's
# size is kept as it is; any other has its margins checked, and its fitted rectangle is
# scaled back to the frame's size, so that the same boxes are checked in it.
capture() {
  local out=$1 whole=${1%.miff}-window.miff size x y w h
  timeout 30 import -window "$window" "miff:$whole" || return 1
  size=$(identify -format '%wx%h' "$whole")
  if ((!fitted)); then
    if [[ $size != "$SCREEN_SIZE" ]]; then
      echo "  the window captures as $size, not $SCREEN_SIZE"
      return 1
    fi
    mv "$whole" "$out"
    return 0
  fi
  check_margins "$whole" "${size%x*}" "${size#*x}" || return 1
  read -r x y w h <<<"$(fitted_rect "${size%x*}" "${size#*x}")"
  convert "$whole" -crop "${w}x${h}+${x}+${y}" +repage -resize "${FRAME_SIZE}!" "miff:$out"
}

# Captures the window until NAME's checks pass, then keeps that capture as NAME.miff.
# EXTRA is one more check function taking the capture (or "true"); NOTE ends the ok line.
wait_for_screen() {
  local name=$1 extra=$2 note=$3
  shift 3
  local deadline=$((SECONDS + WAIT_S)) shot=$work/$name.miff report captures=0
  while true; do
    game_alive
    captures=$((captures + 1))
    if report=$(capture "$shot" && check_boxes "$shot" "$work/expected-$name.means" "$@" &&
      "$extra" "$shot"); then
      ok "the window shows the $name screen$note (capture $captures)"
      return 0
    fi
    if ((SECONDS >= deadline)); then
      echo "$report" >&2
      fail "the window did not show the $name screen within ${WAIT_S}s (last capture $shot)"
    fi
    sleep 0.5
  done
}

# ---- The game ---------------------------------------------------------------------

game_alive() {
  if ! kill -0 "$game_pid" 2>/dev/null; then
    wait "$game_pid" && status=0 || status=$?
    game_pid=""
    cat "$work/game.out" "$work/game.err" >&2
    fail "the game ended early with $(describe_status "$status")"
  fi
}

# Waits for standard output's line NUMBER and leaves it in $line.
wait_for_line() {
  local number=$1 what=$2 deadline=$((SECONDS + WAIT_S))
  while (($(wc -l <"$work/game.out") < number)); do
    [[ -z $game_pid ]] || game_alive
    ((SECONDS < deadline)) || fail "no $what line on standard output within ${WAIT_S}s"
    sleep 0.2
  done
  line=$(sed -n "${number}p" "$work/game.out")
}

# The pad's button for each key pressed here, as the game's controller table pairs them.
pad_button() {
  case $1 in
    Return | p) echo start ;;
    Up) echo b ;;
    Left) echo dpleft ;;
    Right) echo dpright ;;
    space) echo dpup ;;
    *) fail "no pad button for the key $1" ;;
  esac
}

press() {
  if ((PAD)); then
    local buttons=() key
    for key in "$@"; do
      buttons+=("$(pad_button "$key")")
    done
    echo "tap ${buttons[*]}" >&5
    return
  fi
  # XTEST presses go to the focused window, exactly as a keyboard's would.
  local focused
  focused=$(xdotool getwindowfocus)
  [[ $focused == "$window" ]] || fail "the game window $window lost the focus to $focused"
  xdotool key --delay 80 "$@"
}

# The expected screen, rendered offscreen from the same key presses, and the means of its
# checked boxes.
expected_frame() {
  local name=$1 script=$2 settings=$work/settings-offscreen
  shift 2
  mkdir -p "$settings"
  # No audio device: the player stays silent and decodes no tracks, which would take most
  # of the snapshot's time; the frame is the same.
  printf '%b' "$script" | NUV_TELRO_KAMDER_SETTINGS_DIR=$settings SDL_AUDIODRIVER=none \
    timeout "$WAIT_S" "$DIAG" snapshot --seed 1 --out "$work/expected-$name.png" \
    >"$work/expected-$name.json" || fail "ntk-diag snapshot of the $name screen failed"
  mapfile -t boxes < <(geometries "$@")
  box_means "$work/expected-$name.png" "${boxes[@]}" >"$work/expected-$name.means"
}
title_script='16*10\n'
play_script="${title_script}16 +Return\n16 -Return\n16*10\n"
pause_script="${play_script}16 +p\n16 -p\n16*10\n"
render_expected_frames() {
  expected_frame title "$title_script" "${title_checks[@]}"
  expected_frame play "$play_script" "${play_checks[@]}"
  expected_frame pause "$pause_script" "${pause_checks[@]}"
}

# A private display on a free number; Xvfb writes the number once it accepts clients.
# The window manager draws its frames with the server's built-in font, so the run needs
# no font package.
xvfb_fonts=()
((fitted)) && xvfb_fonts=(-fp built-ins)
Xvfb -displayfd 3 -screen 0 "${SCREEN_SIZE}x24" "${xvfb_fonts[@]}" -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
deadline=$((SECONDS + WAIT_S))
until grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; skip_or_fail "Xvfb did not start"; }
  ((SECONDS < deadline)) || skip_or_fail "Xvfb reported no display within ${WAIT_S}s"
  sleep 0.1
done
DISPLAY=":$(cat "$work/display")"
export DISPLAY
unset XAUTHORITY
# No session bus: with a display and no bus address, libdbus would autolaunch a bus
# daemon that outlives the test, and leave allocations LeakSanitizer reports.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
ok "Xvfb on display $DISPLAY"
if ((fitted)); then
  evilwm -fn fixed >"$work/wm.log" 2>&1 &
  wm_pid=$!
  deadline=$((SECONDS + WAIT_S))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    kill -0 "$wm_pid" 2>/dev/null || { cat "$work/wm.log" >&2; fail "evilwm did not start"; }
    ((SECONDS < deadline)) || fail "evilwm did not take the display within ${WAIT_S}s"
    sleep 0.1
  done
  ok "evilwm manages the display"
fi

mkdir -p "$work/settings"
: >"$work/game.out"
# SDL would otherwise show the window surface through Mesa's software GL on Xvfb: slow
# under the sanitizers, and its allocations, made from a library unloaded at exit, are
# reported as leaks that no suppression can name. The X11 framebuffer shows the same
# pixels.
# The pad's commands go through a named pipe, held open for writing on descriptor 5.
game_input=/dev/null
if ((PAD)); then
  mkfifo "$work/pad"
  game_input=$work/pad
fi
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy SDL_FRAMEBUFFER_ACCELERATION=0 \
  NUV_TELRO_KAMDER_SETTINGS_DIR=$work/settings "$GAME" <"$game_input" >"$work/game.out" \
  2>"$work/game.err" &
game_pid=$!
((PAD)) && exec 5>"$work/pad"
# Rendered while the game starts, which takes as long.
render_expected_frames &
expected_pid=$!

wait_for_line 1 start
want_start="$CAPTION - $FRAME_SIZE, SDL video driver 'x11', start level 1. Close the window to quit."
[[ $line == "$want_start" ]] || fail "start line: got '$line', want '$want_start'"
ok "$line"

windows=$(timeout "$WAIT_S" xdotool search --sync --onlyvisible --name "^$CAPTION\$") ||
  fail "no visible window named '$CAPTION' within ${WAIT_S}s"
window=${windows%%$'\n'*}
timeout 10 xdotool windowfocus --sync "$window" || fail "could not focus the game window"
ok "window $window has the focus"
wait "$expected_pid" || fail "could not render the expected screens offscreen"
expected_pid=""

# "x y w h" of the window on the screen, as the window manager placed it.
window_geometry() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  echo "$X $Y $WIDTH $HEIGHT"
}

# Waits until the window is the whole screen (1) or a window inside it (0).
wait_for_full_screen() {
  local want=$1 deadline=$((SECONDS + WAIT_S)) x y w h
  while true; do
    read -r x y w h <<<"$(window_geometry)"
    if ((want)) && ((x == 0 && y == 0 && w == SCREEN_W && h == SCREEN_H)); then
      return 0
    fi
    if ((!want)) && ((w < SCREEN_W && h < SCREEN_H)); then
      return 0
    fi
    ((SECONDS < deadline)) || fail "the window is ${w}x${h} at $x,$y, not what the key asked for"
    sleep 0.2
  done
}

if ((fitted)); then
  # On a busy machine the window manager may still be framing the window when it is first
  # read (xdotool then reports the frame's corner): read until the placement settles.
  deadline=$((SECONDS + WAIT_S))
  while true; do
    read -r x y w h <<<"$(window_geometry)"
    ((x >= 0 && y >= 0 && x + w <= SCREEN_W && y + h <= SCREEN_H)) && break
    ((SECONDS < deadline)) ||
      fail "the ${w}x${h} window at $x,$y does not fit the ${SCREEN_SIZE} screen"
    sleep 0.2
  done
  ((w * 10 - h * 16 <= 16 && h * 16 - w * 10 <= 16)) || fail "the ${w}x${h} window is not 16:10"
  ok "the window opens inside the screen: ${w}x${h} at $x,$y"
fi
wait_for_screen title true "" "${title_checks[@]}"
if ((fitted)); then
  # Alt+Enter is the window's: full screen, and the title screen stays (no game begins).
  press alt+Return
  wait_for_full_screen 1
  wait_for_screen title true " in full screen, centred on the page ground" "${title_checks[@]}"
fi
press Return
wait_for_screen play true "" "${play_checks[@]}"
# One rotation, a move each way, pushed to the left wall, then the hard drop.
press Up Right Left Left Left Left Left Left Left space
wait_for_screen play check_locked_bottom_left ", a piece locked at the left wall" \
  "${play_checks[@]}"
if ((fitted)); then
  press F11
  wait_for_full_screen 0
  wait_for_screen play check_locked_bottom_left " in the window again" "${play_checks[@]}"
fi
press p
wait_for_screen pause true "" "${pause_checks[@]}"
if ((PAD)); then
  press p
  wait_for_screen play check_locked_bottom_left ", resumed with the pad" "${play_checks[@]}"
  echo unplug >&5
  wait_for_screen pause true " after the pad was pulled out" "${pause_checks[@]}"
fi

# Close it as the close button does.
kill -TERM "$game_pid"
deadline=$((SECONDS + WAIT_S))
while kill -0 "$game_pid" 2>/dev/null; do
  ((SECONDS < deadline)) || fail "the game did not end within ${WAIT_S}s of SIGTERM"
  sleep 0.2
done
wait "$game_pid" && status=0 || status=$?
game_pid=""
if ((status != 0)); then
  cat "$work/game.out" "$work/game.err" >&2
  fail "the game exited with $(describe_status "$status") after SIGTERM"
fi
summary=$(sed -n 2p "$work/game.out")
summary_pattern='^([0-9]+) frames drawn over [0-9]+\.[0-9]s of play; final state PAUSED, score ([0-9]+)\.$'
[[ $summary =~ $summary_pattern ]] || fail "summary line: got '$summary'"
((BASH_REMATCH[1] > 0)) || fail "summary line: no frames drawn: '$summary'"
((BASH_REMATCH[2] > 0)) || fail "summary line: the hard drop scored nothing: '$summary'"
(($(wc -l <"$work/game.out") == 2)) || fail "more than the start and summary lines on standard output"
! grep -q 'NO WINDOW WILL APPEAR' "$work/game.err" || fail "the game warned it renders offscreen"
ok "$summary (exit status 0)"

passed=1
