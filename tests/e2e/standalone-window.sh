#!/usr/bin/env bash
# End-to-end run of the standalone application in a real X server, driven with xdotool the way a
# person would: switch a band, hide and show the display, change the GUI scale in the settings,
# copy the state, open the help, hover a control and close the help again; after the scale
# change and after the help closed the window must show no stale pixels. Coordinates come from the window's own
# layout code (orv_window_tool), never from numbers kept here. A screenshot of every step is kept
# in the artefacts folder. The behaviour itself is covered by the unit tests; this checks that
# the pieces meet in the real application.
#
# usage: standalone-window.sh <standalone> <orv_window_tool> <orv_e2e_display_holder> <artefacts>
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 <standalone> <window tool> <display holder> <artefacts folder>" >&2
  exit 2
fi
standalone="$1" tool="$2" holder="$3" artefacts="$4"

for program in xdotool xclip import compare; do
  if ! command -v "$program" >/dev/null; then
    echo "$program is missing: run scripts/setup" >&2
    exit 1
  fi
done

# The window at 125 % with the settings dialog beside it needs a full-HD screen; without a large
# enough display the script brings its own virtual one.
screen_fits() {
  [ -n "${DISPLAY:-}" ] || return 1
  local size
  size="$(xdotool getdisplaygeometry 2>/dev/null)" || return 1
  [ "${size% *}" -ge 1600 ] && [ "${size#* }" -ge 1000 ]
}
if ! screen_fits; then
  if [ -n "${ORV_E2E_OWN_DISPLAY:-}" ]; then
    echo "the virtual display is too small or missing" >&2
    exit 1
  fi
  export ORV_E2E_OWN_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

work="$(mktemp -d /tmp/orv-e2e-XXXXXX)"
app_pid="" holder_pid=""
cleanup() {
  local status=$?
  xdotool mousemove 0 0 2>/dev/null || true
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$holder_pid" ]; then kill "$holder_pid" 2>/dev/null || true; wait "$holder_pid" 2>/dev/null || true; fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  shot "failure" || true
  if [ -f "$work/app.log" ]; then
    echo "--- application output" >&2
    tail -n 40 "$work/app.log" >&2
  fi
  exit 1
}

# The application gets a home and a settings folder of its own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
rm -rf "$artefacts"
mkdir -p "$artefacts"

step=0
shot() {
  # Without a compositor a window repaints after it is resized or uncovered: give it a moment.
  sleep 0.5
  step=$((step + 1))
  import -window root "$artefacts/$(printf '%02d' "$step")-$1.png"
}

# Polls a condition (a command) for up to about $1 seconds.
wait_for() {
  local seconds="$1"
  shift
  local tries=$((seconds * 10))
  while [ $tries -gt 0 ]; do
    if "$@"; then return 0; fi
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

# ---- Layouts, read before the application starts (the settings dump shows a dialog).
"$holder" >"$work/holder.out" 2>&1 &
holder_pid=$!
wait_for 10 grep -q ready "$work/holder.out" || fail "the display holder did not start: $(cat "$work/holder.out")"

# layout-100 and layout-125 are the window as a new instance opens it; layout-100-toggled has
# the display the other way round.
"$tool" layout 1.0 >"$work/layout-100" || fail "no layout at 100 %"
if grep -q "^displayShown 1" "$work/layout-100"; then toggled=display-hidden; else toggled=display-shown; fi
"$tool" layout 1.0 $toggled >"$work/layout-100-toggled" || fail "no layout with the display toggled"
"$tool" layout 1.25 >"$work/layout-125" || fail "no layout at 125 %"
"$tool" settings 1.0 >"$work/settings-100" || fail "no settings layout at 100 %"
"$tool" settings 1.25 >"$work/settings-125" || fail "no settings layout at 125 %"

has_member() { awk -v n="$1" '$1 == n { found = 1 } END { exit !found }' "$2"; }
# Controls the window has not laid out have no size.
laid_out() { awk -v n="$1" '$1 == n && $4 + 0 > 0 && $5 + 0 > 0 { found = 1 } END { exit !found }' "$2"; }
# Every member the steps use must be in the layouts (checked here, where a failure stops the run).
for member in editor bandOnButton3 displayButton settingsButton helpButton bandGainSlider2; do
  for layout in layout-100 layout-100-toggled layout-125; do
    laid_out "$member" "$work/$layout" || fail "$member is not laid out in $layout"
  done
done
for member in dialog "pageButtons[1]" scale125Toggle closeButton; do
  for layout in settings-100 settings-125; do
    laid_out "$member" "$work/$layout" || fail "$member is not laid out in $layout"
  done
done
has_member title "$work/settings-100" || fail "the settings layout names no window title"
has_member stateTag "$work/layout-125" || fail "the layout names no state element"
has_member state "$work/layout-100" || fail "the layout gives no state"

# Prints "x y width height" of a member from a layout file.
bounds() {
  awk -v n="$2" '$1 == n { print $2, $3, $4, $5; exit }' "$1"
}
field() { awk -v n="$2" '$1 == n { $1 = ""; sub(/^ /, ""); print; exit }' "$1"; }

# ---- The application's window and where the product window lies inside it.
"$standalone" >"$work/app.log" 2>&1 &
app_pid=$!

find_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
app_window=""
has_app_window() {
  kill -0 "$app_pid" 2>/dev/null || fail "the application quit"
  app_window="$(find_window "ORV Tessaly M")"
  [ -n "$app_window" ]
}
wait_for 30 has_app_window || fail "no application window"

# Geometry of an X window as "x y width height".
geometry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# The application frames the product window with a uniform border and puts its title bar and
# notification strip above it, so the product window's origin follows from the two sizes.
editor_origin() { # <layout file> -> "x y" of the product window on the screen
  local wx wy ww wh ex ey ew eh
  read -r wx wy ww wh <<<"$(geometry "$app_window")"
  read -r ex ey ew eh <<<"$(bounds "$1" editor)"
  local border=$(((ww - ew) / 2))
  local top=$((wh - eh - border))
  echo "$((wx + border)) $((wy + top))"
}

# Moves the pointer to the centre of a member of a layout; origin is "x y" on the screen.
point_at() { # <layout file> <member> <origin x> <origin y>
  local x y w h
  read -r x y w h <<<"$(bounds "$1" "$2")"
  xdotool mousemove --sync $(($3 + x + w / 2)) $(($4 + y + h / 2))
}
click_member() { # <layout file> <member>
  local ox oy
  read -r ox oy <<<"$(editor_origin "$1")"
  point_at "$1" "$2" "$ox" "$oy"
  sleep 0.2
  xdotool click 1
}

window_size() { local g; g=($(geometry "$app_window")); echo "${g[2]} ${g[3]}"; }
size_is() { [ "$(window_size)" = "$1" ]; }

# A screen area of the product window as an ImageMagick crop geometry.
crop_of() { # <layout file> <member>
  local ox oy x y w h
  read -r ox oy <<<"$(editor_origin "$1")"
  read -r x y w h <<<"$(bounds "$1" "$2")"
  echo "${w}x${h}+$((ox + x))+$((oy + y))"
}
differing_pixels() { # <image a> <image b> <crop> -> the number of pixels that differ
  convert "$1" -crop "$3" +repage "$work/crop-a.png"
  convert "$2" -crop "$3" +repage "$work/crop-b.png"
  compare -metric AE "$work/crop-a.png" "$work/crop-b.png" null: 2>&1 | awk '{ print $1 }' || true
}

# Without a compositor the server keeps no copy of a window: whatever a closed tip, menu or
# dialog covered, or what a resize uncovered, is drawn again by the application when the server
# asks it to. A window that does not answer at once keeps stale pixels on the screen. This
# compares the product window, half a second after a step, with a fresh capture taken after the
# whole screen was covered for a moment and every window drew all of itself anew.
fresh_tolerance=200
expect_fresh() { # <step name> <layout file>
  local region stale fresh changed
  region="$(crop_of "$2" editor)"
  shot "$1"
  stale="$artefacts/$(printf '%02d' "$step")-$1.png"
  "$holder" expose || fail "could not cover the screen for a fresh capture"
  sleep 1
  shot "$1-fresh"
  fresh="$artefacts/$(printf '%02d' "$step")-$1-fresh.png"
  changed="$(differing_pixels "$stale" "$fresh" "$region")"
  echo "$1: $changed pixels differ from a fresh capture"
  [[ "$changed" =~ ^[0-9]+$ ]] || fail "cannot compare the screenshots: $changed"
  [ "$changed" -le $fresh_tolerance ] || fail "$1: the window still shows $changed stale pixels"
}

# Let the first frames lift the start-up curtain; the pointer waits outside the window.
xdotool mousemove --sync 0 0
sleep 1.5
read -r width height <<<"$(window_size)"
extra_w=$((width - $(bounds "$work/layout-100" editor | cut -d' ' -f3)))
extra_h=$((height - $(bounds "$work/layout-100" editor | cut -d' ' -f4)))
[ $extra_w -ge 0 ] && [ $extra_h -ge $extra_w ] \
  || fail "the application window ${width}x${height} cannot hold the product window $(bounds "$work/layout-100" editor)"
shot "started"
echo "application window ${width}x${height}, product window $(bounds "$work/layout-100" editor)"

# ---- Switch a band: band 3's on button changes what the window draws there.
before="$artefacts/$(printf '%02d' "$step")-started.png"
click_member "$work/layout-100" bandOnButton3
xdotool mousemove --sync 0 0
sleep 0.5
shot "band-3-switched"
after="$artefacts/$(printf '%02d' "$step")-band-3-switched.png"
changed="$(differing_pixels "$before" "$after" "$(crop_of "$work/layout-100" bandOnButton3)")"
echo "band 3 on button: $changed pixels changed"
[[ "$changed" =~ ^[0-9]+$ ]] || fail "cannot compare the screenshots: $changed"
[ "$changed" -gt 0 ] || fail "switching band 3 changed nothing on its button"

# ---- Hide and show the display (or show and hide it, as a new window has it hidden): the window
# gets or loses the display's band, and then is back as it was.
toggled_size="$(($(bounds "$work/layout-100-toggled" editor | cut -d' ' -f3) + extra_w)) $(($(bounds "$work/layout-100-toggled" editor | cut -d' ' -f4) + extra_h))"
first_size="$width $height"
[ "$toggled_size" != "$first_size" ] || fail "the layout gives the same size with the display toggled"
click_member "$work/layout-100" displayButton
wait_for 5 size_is "$toggled_size" || fail "the display button left the window at $(window_size), not $toggled_size"
shot "$toggled"
click_member "$work/layout-100-toggled" displayButton
wait_for 5 size_is "$first_size" || fail "the display button left the window at $(window_size), not $first_size"
shot "display-back"

# ---- The GUI scale from the settings: the window grows and the settings file says so.
settings_title="$(field "$work/settings-100" title)"
click_member "$work/layout-100" settingsButton
dialog=""
has_dialog() { dialog="$(find_window "$settings_title")"; [ -n "$dialog" ]; }
wait_for 5 has_dialog || fail "the settings dialog did not open"
sleep 0.3
shot "settings-open"
click_dialog() { # <settings layout> <member>
  local dx dy dw dh
  read -r dx dy dw dh <<<"$(geometry "$dialog")"
  point_at "$1" "$2" "$dx" "$dy"
  sleep 0.2
  xdotool click 1
}
click_dialog "$work/settings-100" "pageButtons[1]"
sleep 0.3
shot "settings-graphics"
click_dialog "$work/settings-100" scale125Toggle
scaled_size="$(($(bounds "$work/layout-125" editor | cut -d' ' -f3) + extra_w)) $(($(bounds "$work/layout-125" editor | cut -d' ' -f4) + extra_h))"
wait_for 5 size_is "$scaled_size" || fail "the window is $(window_size) at 125 %, not $scaled_size"
saved_scale() { grep -rqs 'scale="1.25"' "$XDG_CONFIG_HOME"; }
wait_for 5 saved_scale || fail "no settings file under $XDG_CONFIG_HOME keeps the scale 1.25"
expect_fresh "scale-125" "$work/layout-125"
click_dialog "$work/settings-125" closeButton
dialog_gone() { [ -z "$(find_window "$settings_title")" ]; }
wait_for 5 dialog_gone || fail "the settings dialog did not close"

# ---- Copy the state: one line on the clipboard, the state element.
state_tag="$(field "$work/layout-125" stateTag)"
# A click on the window's own background (its top-left corner, left of the header's first
# button) gives it the keyboard without touching a control.
xdotool windowfocus --sync "$app_window" 2>/dev/null || true
read -r ox oy <<<"$(editor_origin "$work/layout-125")"
xdotool mousemove --sync $((ox + 1)) $((oy + 1)) click 1
xdotool key --clearmodifiers ctrl+c
clipboard=""
has_state() { clipboard="$(xclip -o -selection clipboard 2>/dev/null)" && [[ "$clipboard" == "<$state_tag "* ]]; }
wait_for 5 has_state || fail "the clipboard holds no state: '${clipboard:0:80}'"
[ "$(printf '%s' "$clipboard" | wc -l)" -eq 0 ] || fail "the copied state is not one line"
# The copied state must show band 3 switched from the window's first state (the display was
# shown again, and the scale is a setting, not state).
attribute() { sed -n "s/.* $1=\"\([^\"]*\)\".*/\1/p" <<<"$2"; }
initial_band="$(attribute bandOn3 "$(field "$work/layout-100" state)")"
copied_band="$(attribute bandOn3 "$clipboard")"
[ -n "$initial_band" ] && [ -n "$copied_band" ] || fail "the state has no bandOn3"
[ "$initial_band" != "$copied_band" ] || fail "band 3 is still \"$copied_band\" in the copied state"
echo "copied state: band 3 \"$initial_band\" -> \"$copied_band\""
shot "state-copied"

# ---- Help: the help layer opens, and hovering a control shows its tip in a window of its own.
# The tip is a desktop window: with the pointer away from every control there is none to see.
top_windows() { xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | sort; }
without_tip="$(top_windows)"
click_member "$work/layout-125" helpButton
xdotool mousemove --sync 0 0
no_tip() { [ "$(top_windows)" = "$without_tip" ]; }
wait_for 5 no_tip || fail "a tip stays up with the pointer outside the window"
shot "help-open"
read -r ox oy <<<"$(editor_origin "$work/layout-125")"
point_at "$work/layout-125" bandGainSlider2 "$ox" "$oy"
tip=""
has_tip() { tip="$(comm -13 <(echo "$without_tip") <(top_windows))"; [ -n "$tip" ]; }
wait_for 5 has_tip || fail "hovering a control under help showed no tip window"
[ "$(wc -l <<<"$tip")" -eq 1 ] || fail "more than one window appeared: $tip"
# The tip points at the control it explains, so it lies at the control's edge.
read -r tx ty tw th <<<"$(geometry "$tip")"
read -r cx cy cw ch <<<"$(bounds "$work/layout-125" bandGainSlider2)"
cx=$((ox + cx - 40)) cy=$((oy + cy - 40)) cw=$((cw + 80)) ch=$((ch + 80))
[ $tx -lt $((cx + cw)) ] && [ $((tx + tw)) -gt $cx ] && [ $ty -lt $((cy + ch)) ] && [ $((ty + th)) -gt $cy ] \
  || fail "the window that appeared ($tx $ty ${tw}x$th) is not at the hovered control"
echo "help tip window: $tx $ty ${tw}x$th"
sleep 0.3
shot "help-tip"

# ---- Closing the help takes the tip away: the window under it shows again at once.
# The pointer stays on the button: nothing but the closing tip makes the window draw.
click_member "$work/layout-125" helpButton
tip_gone() { [ "$(top_windows)" = "$without_tip" ]; }
wait_for 5 tip_gone || fail "the tip stayed up after the help was closed"
expect_fresh "help-closed" "$work/layout-125"

echo "screenshots in $artefacts"
echo "end to end: every step passed"
