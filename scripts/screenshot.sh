#!/usr/bin/env bash
# docs/main-window.png: the main window as the operator sees it, taken from the real program on
# a virtual X display (Xvfb) with a window manager for its frame. The program runs in a
# throw-away installation (scripts/demo-setup.sh) with calls waiting in both call memories and
# a filled record list: records with their analysis lines, the dialling of both lines, and a
# record without a room number in the alarm colour. Then docs/<dialog>.png: each operator
# dialog and prompt as it opens in a fresh installation, on the same screen with the frame of
# its window manager (the tools say where each frame lies and fail when one leaves the screen).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=$top/build
demo=$build/screenshot
picture=$top/docs/main-window.png

source scripts/demo-setup.sh
demo_install

# Two calls of line 1 waiting from before, with attempts already made.
{
  printf '"107",3\r\n"112",1\r\n'
  for _ in $(seq 8); do printf '"",0\r\n'; done
} > "$demo/program/last_Calls.txt"
# Line 1 rings without end, so later calls go to line 2, whose stand-in reports them busy.
cp "$build/sim/l2/l2" "$demo/program/"
printf 'delay_ms=1500\nreason=User busy\n' > "$demo/program/l2_sim.conf"
demo_start_capi 'conf=0,info,disconnect=none'
demo_start_line

# The virtual display, 1024 x 768, on the first free display number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$demo/display" 2> "$demo/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$demo/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$demo/display")
export XDG_RUNTIME_DIR=$demo/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
openbox > "$demo/openbox.log" 2>&1 &
pids+=($!)
sleep 1

demo_start_program xcb
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Telvarin' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "The window did not appear; see $demo/telvarin.log" >&2; exit 1; }

for record in '12   101 Bad     Bett 1' '12   102 Zimmer  Bett 2' '12   103 Flur    Bett 1'; do
  demo_send "$record"
  sleep 1
done
# Line 2's stand-in answers its first call busy; then a record without a room number comes,
# newest at the top of the list.
sleep 3
demo_send '12   ABC Flur    Notruf'
sleep 1

mkdir -p "$(dirname "$picture")"
import -display "$DISPLAY" -window "$window" -frame "$picture"
echo "Saved $picture"

# The operator dialogs and prompts as they open in a fresh installation.
QT_QPA_PLATFORM=xcb "$build/telvarin-dialog-pictures" "$(dirname "$picture")"
# The teaching and cancel dialogs, over a sample record and a running replay.
QT_QPA_PLATFORM=xcb "$build/tests/telvarin-dialog-screenshots" "$(dirname "$picture")"
