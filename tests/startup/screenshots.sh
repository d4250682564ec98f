#!/usr/bin/env bash
# Pictures of the startup feedback window for docs/screenshots: one per state (drawn by
# startup_gallery), and the real program's window in the corner of a 1920 x 1080 screen whose
# desktop is green, so that what shows through the window's rounded corners can be seen.
#   tests/startup/screenshots.sh <build folder>
set -euo pipefail
build=$(realpath "${1:?build folder}")
out=$(realpath "$(dirname "$0")/../../docs/screenshots")
mkdir -p "$out"
# Leaks inside Qt's platform plugins would fail a sanitizer build at exit.
export ASAN_OPTIONS="detect_leaks=0"
# 100 %: the offscreen screen and Xvfb would otherwise report 100 dpi, a scaling of 1.04.
export QT_FONT_DPI=96

QT_QPA_PLATFORM=offscreen "$build/tests/bin/startup_gallery" "$out"
# The window at 150 % display scaling.
scaled=$(mktemp -d)
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1.5 "$build/tests/bin/startup_gallery" "$scaled" >/dev/null
for state in checking success; do
    cp "$scaled/startup-$state.png" "$out/startup-$state-150.png"
done
rm -rf "$scaled"

sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/local"
export TARVO_OMBRAL_BASE_DIR="$sandbox" LOCALAPPDATA="$sandbox/local" USERPROFILE="$sandbox/local"
export TARVO_OMBRAL_HKCU="$sandbox/HKCU.reg" DBUS_SESSION_BUS_ADDRESS="unix:path=$sandbox/no-bus"
xvfb-run -a -s '-screen 0 1920x1080x24 -dpi 96 -noreset' bash -c '
    xsetroot -solid "#3a7d44"
    "$0/bin/startup" >/dev/null 2>&1 &
    program=$!
    sleep 2
    import -window root -crop 520x340+1400+740 +repage "$1/startup-screen-corner.png"
    kill $program
' "$build" "$out"
echo "$out/startup-screen-corner.png"
