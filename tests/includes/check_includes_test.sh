#!/usr/bin/env bash
# scripts/check_includes on a small source tree: the tree as built passes, and each
# include that breaks the layering fails with a line that names the file and the rule.
# Usage: check_includes_test.sh SOURCE_ROOT
set -euo pipefail
checker="$1/scripts/check_includes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"

# One or two files per library, each including only what it may.
make_tree() {
  rm -rf "$tree"
  mkdir -p "$tree"/{rules,audio,poster,screens,shell,tools/diag,scripts,tests/support}
  put rules/input.hpp '#include <SDL_keycode.h>' 'namespace ntk::input {}'
  put rules/input.cpp '#include "rules/input.hpp"' '#include <SDL_events.h>'
  put shell/render_scale.hpp '#include "rules/input.hpp"'
  put audio/music_settings.hpp 'namespace ntk::music_settings {}'
  put audio/settings_store.hpp '#include "audio/music_settings.hpp"'
  put audio/settings_store.cpp '#include "audio/settings_store.hpp"' '#include <nlohmann/json.hpp>'
  put audio/audio.hpp '#include "audio/settings_store.hpp"' '#include "rules/input.hpp"'
  put poster/theme.hpp '#include "rules/input.hpp"' 'namespace ntk::theme {}'
  put poster/theme.cpp '#include "poster/theme.hpp"' '#include "shell/render_scale.hpp"'
  put screens/effects.hpp '#include "rules/input.hpp"' 'namespace ntk::effects {}'
  put screens/effects_draw.hpp '#include "screens/effects.hpp"' '#include "poster/theme.hpp"' \
    'namespace ntk::effects {}'
  put screens/screen_title.hpp '#include "audio/music_settings.hpp"' 'namespace ntk::game {}' \
    'namespace ntk::screen_title {}'
  put screens/screen_title.cpp '#include "screens/screen_title.hpp"'
  put shell/app.hpp '#include "audio/audio.hpp"' '#include "screens/effects_draw.hpp"'
  put tools/diag/replay.hpp '#include "shell/app.hpp"' '#include <nlohmann/json.hpp>'
  put tests/support/helper.hpp '#include "shell/app.hpp"'
}

# put FILE LINE...: writes the lines as FILE in the tree.
put() {
  local file="$1"
  shift
  printf '%s\n' "$@" >"$tree/$file"
}

# add FILE LINE: appends one line to a file of the tree.
add() { printf '%s\n' "$2" >>"$tree/$1"; }

failures=0
# expect STATUS FRAGMENT LABEL: runs the checker on the tree and compares.
expect() {
  local status=0 output
  output=$("$checker" "$tree" 2>&1) || status=$?
  if [[ $status -ne $1 || $output != *"$2"* ]]; then
    echo "FAIL: $3: expected status $1 and '$2'; got status $status:" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  fi
}

make_tree
expect 0 "keep the layering" "the tree as built"

# Each case: the file that changes, the line added to it, what the complaint must say.
cases=(
  "rules/input.hpp|#include \"poster/theme.hpp\"|rules/input.hpp:3: rules (layer 0) includes poster/theme.hpp of poster (layer 2)"
  "audio/settings_store.hpp|#include \"audio/audio.hpp\"|settings (layer 1) includes audio/audio.hpp of audio (layer 2)"
  "poster/theme.cpp|#include \"audio/audio.hpp\"|poster (layer 2) includes audio/audio.hpp of audio (layer 2)"
  "shell/render_scale.hpp|#include \"poster/theme.hpp\"|render_scale (layer 1) includes poster/theme.hpp"
  "poster/theme.hpp|#include \"tests/support/helper.hpp\"|includes tests/support/helper.hpp, which belongs to no library"
  "screens/effects.hpp|#include \"screens/screen_title.hpp\"|screens/effects.hpp:3: a screen includes another screen's screens/screen_title.hpp"
  "audio/music_settings.hpp|#include <nlohmann/json.hpp>|screens/screen_title.cpp: reaches the JSON library: screens/screen_title.cpp -> screens/screen_title.hpp -> audio/music_settings.hpp -> nlohmann"
  "poster/theme.cpp|#include <nlohmann/json_fwd.hpp>|poster/theme.cpp: reaches the JSON library"
  "rules/input.cpp|#include <SDL.h>|rules/input.cpp:3: the rules include SDL.h"
  "rules/input.hpp|#include <SDL2/SDL_video.h>|the rules include SDL2/SDL_video.h"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file line complaint <<<"$entry"
  make_tree
  add "$file" "$line"
  expect 1 "$complaint" "$file + $line"
done

# An exception in the list lets its include pass; one whose include is gone fails, and
# so does a line that is not an exception.
make_tree
add screens/effects.hpp '#include "screens/screen_title.hpp"'
put scripts/check_includes.allow '# why' 'screens/effects.hpp -> screens/screen_title.hpp'
expect 0 "keep the layering" "a listed exception"
make_tree
put scripts/check_includes.allow 'screens/effects.hpp -> screens/screen_title.hpp'
expect 1 "'screens/effects.hpp -> screens/screen_title.hpp' no longer needs an exception" \
  "a stale exception"
make_tree
put scripts/check_includes.allow 'screens/effects.hpp includes screens/screen_title.hpp'
expect 1 "expected 'FILE -> HEADER'" "a malformed exception"

if ((failures > 0)); then
  echo "$failures case(s) failed" >&2
  exit 1
fi
