#!/usr/bin/env bash
# vn-play end to end: a writer-built game played twice with the same input and seed writes the
# same record, and a malformed input script is refused with its line.
set -euo pipefail
datafile=$1 play=$2 description=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$datafile" build "$description" "$work/game.win"
printf '# walk\n2 key down RIGHT\n40 key up RIGHT\n' > "$work/input.txt"
"$play" --data "$work/game.win" --frames 90 --input "$work/input.txt" --seed 5 --record "$work/a" > /dev/null
"$play" --data "$work/game.win" --frames 90 --input "$work/input.txt" --seed 5 --record "$work/b" > /dev/null
cmp "$work/a/record.txt" "$work/b/record.txt"
grep -q '^frame 90 room room_start$' "$work/a/record.txt"
grep -q '^  obj_player 100001 x 64 y 300 sprite -1 image 90$' "$work/a/record.txt"
printf '2 key smash X\n' > "$work/bad.txt"
if "$play" --data "$work/game.win" --input "$work/bad.txt" 2> "$work/err.txt"; then exit 1; fi
grep -q "bad.txt: line 1: key takes down, up or repeat" "$work/err.txt"
echo "vn-play: records repeat; bad scripts are refused"
