#!/bin/sh
# ntk-diag from outside: output it cannot write and a script it cannot read end the
# command with status 1 and one line, a deal or a script with no end streams, and a
# script whose repeats add up past a frame number is refused with its line.
# Usage: driver_output.sh NTK_DIAG SCRATCH_FOLDER MEMORY_CAP_KIB (0: no cap)
set -u
diag=$1
scratch=$2/ntk-diag-output-test
cap=$3
rm -rf "$scratch"
mkdir -p "$scratch"
fail() { echo "FAILED: $*"; exit 1; }

# A cap on the address space turns a driver that gathers an endless input or output in
# memory into a quick failure instead of a machine out of memory.
capped() {
    if [ "$cap" != 0 ]; then ulimit -v "$cap"; fi
    "$@"
}

# A full device: status 1 and exactly one line saying so.
for command in "replay" "bag --seed 4"; do
    printf '16\n' | $diag $command >/dev/full 2>"$scratch/err"
    status=$?
    [ "$status" -eq 1 ] || fail "$command to a full device: status $status"
    [ "$(cat "$scratch/err")" = "ntk-diag: cannot write the output: No space left on device" ] ||
        fail "$command to a full device said: $(cat "$scratch/err")"
done

# A snapshot on a full device (a file size limit of 512 bytes, its signal ignored so that
# the write fails as it would there): status 1 with the cause, and no picture at all.
# (Its JSON line goes to a device, where the limit does not apply.)
(trap '' XFSZ; ulimit -f 1; printf '16\n' | "$diag" snapshot --out "$scratch/full.png") \
    >/dev/null 2>"$scratch/err"
status=$?
[ "$status" -eq 1 ] || fail "a snapshot to a full device: status $status"
[ "$(cat "$scratch/err")" = "ntk-diag: cannot write $scratch/full.png: File too large" ] ||
    fail "a snapshot to a full device said: $(cat "$scratch/err")"
[ -z "$(ls -A "$scratch" | grep -v -e '^err$')" ] ||
    fail "a snapshot to a full device left: $(ls -A "$scratch")"

# A script that cannot be read is no empty script: status 1 with the cause.
for command in "replay" "snapshot --out $scratch/never.png"; do
    $diag $command <"$scratch" >"$scratch/out" 2>"$scratch/err"
    status=$?
    [ "$status" -eq 1 ] || fail "$command from a folder: status $status"
    [ "$(cat "$scratch/err")" = "ntk-diag: cannot read the frame script: Is a directory" ] ||
        fail "$command from a folder said: $(cat "$scratch/err")"
done

# A reader that goes away: the deal, far too long to hold, is cut off at once.
{ capped "$diag" bag --seed 4 --count 99999999999 2>"$scratch/err"; echo $? >"$scratch/status"; } |
    head -c 19 >"$scratch/out"
[ "$(cat "$scratch/out")" = "$("$diag" bag --seed 4 --count 10)" ] || fail "bag's first letters"
[ "$(cat "$scratch/status")" -eq 1 ] || fail "bag to a closed pipe: status $(cat "$scratch/status")"
grep -q 'Broken pipe' "$scratch/err" || fail "bag to a closed pipe said: $(cat "$scratch/err")"

# A script that never ends plays as it is read.
{ yes 16 | { capped "$diag" replay --seed 1 2>/dev/null; echo $? >"$scratch/status"; }; } |
    head -n 3 >"$scratch/out"
[ "$(grep -c '"frame":' "$scratch/out")" -eq 3 ] || fail "an endless script printed no frames"
[ "$(cat "$scratch/status")" -eq 1 ] || fail "replay to a closed pipe: status $(cat "$scratch/status")"

# Repeats past a frame number, and a key name with a NUL in it: usage errors naming the line.
printf '16*9223372036854775807\n16*9223372036854775807\n16*3\n' |
    "$diag" snapshot --out "$scratch/never.png" >"$scratch/out" 2>"$scratch/err"
status=$?
[ "$status" -eq 2 ] || fail "snapshot of wrapping repeats: status $status"
grep -q 'error: line 2: ' "$scratch/err" || fail "snapshot of wrapping repeats said: $(cat "$scratch/err")"
[ ! -e "$scratch/never.png" ] || fail "snapshot of wrapping repeats drew a frame"

printf '16 +Left\000junk\n' | "$diag" replay >"$scratch/out" 2>"$scratch/err"
status=$?
[ "$status" -eq 2 ] || fail "a key name with a NUL: status $status"
grep -q 'error: line 1: unknown key name' "$scratch/err" || fail "a NUL key name said: $(cat "$scratch/err")"

rm -rf "$scratch"
