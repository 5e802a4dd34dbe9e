#!/usr/bin/env bash
# Part of package-test.sh, run inside xvfb-run: starts the installed window, takes a picture,
# clicks START, takes another and checks that the red curve appeared in the chart, and that the
# chart on screen is pixel for pixel what velkid-cli --plot draws for the same parameters.
#   scripts/package-window.sh OUTPUT_FOLDER
set -euo pipefail
out="$1"
say() { echo "package-test: $*"; }
fail() { echo "package-test: FAILED: $*" >&2; exit 1; }

export QT_QPA_PLATFORM=xcb
/usr/bin/Velkid &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=$(timeout 30 xdotool search --sync --onlyvisible --name "太陽電池のI-V特性" | head -1)
[ -n "$window" ] || fail "no window appeared"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"  # X Y WIDTH HEIGHT
say "window at $X,$Y size ${WIDTH}x$HEIGHT"
import -window root "$out/window-start.png"

# The window has no frame under a bare X server. Its client area, below the menu bar, holds START
# (left 328, top 480, 153 x 49) and the chart (left 320, top 48, 345 x 321, a one-pixel black
# border): the chart's top border, found straight down from the window's top, gives the menu bar.
column=$((X + 320 + 100))
convert "$out/window-start.png" -crop "1x120+$column+$Y" +repage txt:"$out/column.txt"
border=$(awk -F'[,:]' '/#000000/ && !found { print $2; found = 1 }' "$out/column.txt")
[ -n "$border" ] || fail "the chart's border was not found"
menu_height=$((border - 48))
say "menu bar $menu_height pixels high"
red_pixels() {  # red_pixels PNG: pure red pixels of the chart on the screen picture
  convert "$1" -crop "345x321+$((X + 320))+$((Y + menu_height + 48))" +repage \
    -fill black +opaque "#ff0000" -fill white -opaque "#ff0000" -format "%[fx:round(mean*w*h)]" info:
}
before=$(red_pixels "$out/window-start.png")
xdotool mousemove $((X + 328 + 76)) $((Y + menu_height + 480 + 24)) click 1
sleep 2
import -window root "$out/window-after-start.png"
after=$(red_pixels "$out/window-after-start.png")
say "red chart pixels before START: $before, after: $after"
[ "$before" -eq 0 ] && [ "$after" -gt 200 ] || fail "START drew no curve"

convert "$out/window-after-start.png" -crop "345x321+$((X + 320))+$((Y + menu_height + 48))" \
  +repage "$out/window-chart.png"
/usr/bin/velkid-cli --plot "$out/cli-chart.png" >/dev/null
differing=$(compare -metric AE "$out/window-chart.png" "$out/cli-chart.png" null: 2>&1 || true)
say "chart on screen against velkid-cli --plot: $differing differing pixels"
[ "$differing" = 0 ] || fail "velkid-cli --plot differs from the chart on screen"
