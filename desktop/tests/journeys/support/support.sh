# Support of the journeys: a game root and per-user folders of their own, the
# real Veltrafab started in it, the window driven with xdotool and read with
# ImageMagick, waits on conditions with time limits. Sourced by each journey,
# which runs under a virtual display of its own (scripts/test-journeys).
#
# A journey sets JOURNEY_BUILD (the build folder) and JOURNEY_OUT (where its
# screenshots and logs are kept) and calls journey_begin NAME.
set -euo pipefail

journey_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$journey_here/points.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

note() { echo "[$(date -u +%T)] $*"; }

# journey_begin NAME: fresh HOME and XDG folders under a temporary folder; the
# processes this journey starts are ended and the folder removed on exit.
journey_begin() {
  journey_name=$1
  [ -n "${DISPLAY:-}" ] || fail "no display (run under xvfb-run)"
  work=$(mktemp -d "${TMPDIR:-/tmp}/journey-$journey_name.XXXXXX")
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
  export XDG_CACHE_HOME=$work/home/.cache TMPDIR=$work/tmp
  mkdir -p "$HOME" "$TMPDIR" "$JOURNEY_OUT"
  shell_log=$XDG_DATA_HOME/com.veltra.factory/logs/Veltrafab.log
  user_log=$XDG_CONFIG_HOME/veltra-client/veltra.log
  saves=$XDG_CONFIG_HOME/veltra-client/saves
  trap journey_end EXIT
  trap 'fail "stopped by a signal"' TERM INT
}

# game_pids [PROGRAM]: every process whose program is a file below the game
# root (the shell, its server and a shell the updater started again), or only
# the root's PROGRAM. Matched by resolved program path, so nothing of another
# developer's is touched. find fails on processes that end while it reads /proc.
game_pids() {
  find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$root/${1:-*}" 2>/dev/null | cut -d/ -f3 || true
}

game_running() { [ -n "$(game_pids)" ]; }

# close_game: closes the window as its close button does and waits until the
# shell and its server have ended.
close_game() {
  "$journey_here/close_window.py" "$window" || fail "could not send the close request"
  wait_until 30 "Veltrafab and its server ending" eval '! game_running'
}

helper_pids=()  # other processes a journey starts (a manifest server)

journey_end() {
  local status=$? pid
  for pid in "${helper_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "${root:-}" ]; then
    if game_running && [ -n "${window:-}" ]; then
      "$journey_here/close_window.py" "$window" 2>/dev/null || true
      for _ in $(seq 50); do game_running || break; sleep 0.2; done
    fi
    for pid in $(game_pids); do kill -KILL "$pid" 2>/dev/null || true; done
  fi
  # What the programs wrote stays beside the screenshots; a sanitizer's report
  # in it fails the journey.
  [ -f "$work/stdout.log" ] && cp "$work/stdout.log" "$JOURNEY_OUT/stdout.log"
  if grep -qE 'runtime error:|ERROR: AddressSanitizer' "$JOURNEY_OUT/stdout.log" 2>/dev/null; then
    echo "FAIL: a sanitizer report in stdout.log:" >&2
    grep -A12 -E 'runtime error:|ERROR: AddressSanitizer' "$JOURNEY_OUT/stdout.log" | head -30 >&2
    status=1
  fi
  [ -f "${shell_log:-}" ] && cp "$shell_log" "$JOURNEY_OUT/Veltrafab.log"
  [ -f "${root:-}/updater.log" ] && cp "$root/updater.log" "$JOURNEY_OUT/updater.log"
  if ((status != 0)) && [ -f "${shell_log:-}" ]; then
    echo "--- end of Veltrafab.log:" >&2
    grep -v '\[sidecar std' "$shell_log" | tail -20 >&2 || true
  fi
  rm -rf "$work"
  exit "$status"
}

# make_game_root DIR [VELTRAFAB]: the installed layout. resources/ is a copy:
# the file-asset scope is the game root, and a link leading out of it would
# leave the menu without its videos.
make_game_root() {
  root=$1
  local program=${2:-$JOURNEY_BUILD/desktop/Veltrafab}
  mkdir -p "$root"
  cp "$program" "$root/Veltrafab"
  cp "$JOURNEY_BUILD/veltra-client/veltra-client" "$JOURNEY_BUILD/updater/updater" "$root/"
  [ -d "$root/resources" ] || cp -a "$journey_here/../../../../resources" "$root/resources"
}

# start_game: Veltrafab as the player starts it, from its game root.
start_game() {
  (cd "$root" && exec ./Veltrafab >>"$work/stdout.log" 2>&1) &
  disown
  window=
}

# The limits below are for a machine with cores to spare. On one with fewer
# than four, the journeys share two cores (each a window, a web page and a
# sanitizer build of the server), a screen can take several times as long to
# change, and every limit is three times as long.
journey_slack=$(($(nproc) < 4 ? 3 : 1))

# wait_until SECONDS DESCRIPTION COMMAND...: polls COMMAND every 0.2 s.
wait_until() {
  local limit=$(($1 * journey_slack)) what=$2 end
  shift 2
  end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || fail "not within $limit s: $what"
    sleep 0.2
  done
}

log_has() { [ -f "$1" ] && grep -qF -- "$2" "$1"; }
log_count() { if [ -f "$1" ]; then grep -cF -- "$2" "$1" || true; else echo 0; fi; }
# wait_log_count LOG TEXT N SECONDS: until TEXT appears more than N times.
wait_log_count() {
  more_lines() { (($(log_count "$1" "$2") > $3)); }
  wait_until "$4" "a new \"$2\" in $(basename "$1")" more_lines "$1" "$2" "$3"
}
wait_log() { wait_until "$3" "\"$2\" in $(basename "$1")" log_has "$1" "$2"; }

# The visible top-level window of the shell (GTK also maps a 10x10 leader).
find_window() {
  window=$(xdotool search --onlyvisible --name '^Veltrafab$' 2>/dev/null | head -1) && [ -n "$window" ]
}
wait_window() {
  wait_until "${1:-30}" "the Veltrafab window" find_window
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" || true
}
window_gone() { ! xdotool search --onlyvisible --name '^Veltrafab$' >/dev/null 2>&1; }

# shot NAME: a screenshot of the window into JOURNEY_OUT/NAME.png.
shot() {
  import -window "$window" "$JOURNEY_OUT/$1.png" 2>/dev/null
}

# click X Y (window coordinates).
click() {
  xdotool mousemove --window "$window" "$1" "$2" sleep 0.1 click 1
}

# drag X1 Y1 X2 Y2: press, move in steps as a hand does, release.
drag() {
  local x1=$1 y1=$2 x2=$3 y2=$4 i
  xdotool mousemove --window "$window" "$x1" "$y1" sleep 0.1 mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$window" $((x1 + (x2 - x1) * i / 8)) $((y1 + (y2 - y1) * i / 8)) sleep 0.05
  done
  xdotool sleep 0.1 mouseup 1
}

# type_text TEXT: into the focused field.
# Other than ASCII, xdotool maps each character to a spare key first: slowly.
type_text() { xdotool type --delay 120 "$1"; }

# Colour of a region of a screenshot: "r,g,b" of its mean, 0 to 255.
region_colour() {  # region_colour PNG W H X Y
  convert "$1" -crop "$2x$3+$4+$5" +repage -scale '1x1!' -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}

# colour_near R,G,B R,G,B [TOLERANCE]: each channel within the tolerance.
colour_near() {
  local a b tol=${3:-24}
  IFS=, read -r -a a <<<"$1"
  IFS=, read -r -a b <<<"$2"
  for i in 0 1 2; do
    local d=$((a[i] - b[i]))
    ((d < 0)) && d=$((-d))
    ((d <= tol)) || return 1
  done
}

# Share of pixels that differ between two screenshots in a region (0 to 1).
changed_share() {  # changed_share A.png B.png W H X Y
  local area=$(($3 * $4)) n
  convert "$1" -crop "$3x$4+$5+$6" +repage "$work/crop-a.png"
  convert "$2" -crop "$3x$4+$5+$6" +repage "$work/crop-b.png"
  # compare prints the count on standard error and exits 1 when they differ.
  n=$(compare -metric AE -fuzz 3% "$work/crop-a.png" "$work/crop-b.png" null: 2>&1 || true)
  [[ $n =~ ^[0-9.e+]+$ ]] || fail "compare: $n"
  awk -v n="$n" -v a="$area" 'BEGIN { printf "%.3f\n", n / a }'
}

# wait_still SECONDS W H X Y: until a region of the window stays the same
# for 0.3 s (the page has caught up with the input given it).
wait_still() {
  local limit=$1
  shift
  still() {
    shot still-a
    sleep 0.3
    shot still-b
    [ "$(changed_share "$JOURNEY_OUT/still-a.png" "$JOURNEY_OUT/still-b.png" "$@")" = 0.000 ]
  }
  wait_until "$limit" "the screen settling" still "$@"
  rm -f "$JOURNEY_OUT"/still-?.png
}

# wait_screen SECONDS DESCRIPTION PREDICATE: takes a screenshot (screen.png)
# until PREDICATE (a function given its path) holds.
wait_screen() {
  local limit=$1 what=$2 pred=$3
  screen_ok() { shot screen && "$pred" "$JOURNEY_OUT/screen.png"; }
  wait_until "$limit" "$what" screen_ok
}

# sample_is PNG X Y R,G,B TOLERANCE: the 10x6 patch at (X, Y) has that colour.
sample_is() { colour_near "$(region_colour "$1" 10 6 "$2" "$3")" "$4" "$5"; }

# Screens, told apart by a colour each has where the others have none.
on_main_menu() { sample_is "$1" "${S_MENU_HEADER[@]}" "$C_PANEL_HEADER" 6 && sample_is "$1" "${S_MENU_BUTTON[@]}" "$C_GREY_BUTTON" 12; }
on_menu_with_continue() { sample_is "$1" "${S_MENU_CONTINUE[@]}" "$C_GREEN_BUTTON" 12; }
on_single_player() { sample_is "$1" "${S_SINGLE_HEADER[@]}" "$C_PANEL_HEADER" 6; }
on_new_game() { sample_is "$1" "${S_NEW_NEXT[@]}" "$C_GREEN_BUTTON" 12; }
on_in_game_menu() { sample_is "$1" "${S_GAME_QUIT[@]}" "$C_RED_BUTTON" 12; }
on_update_dialog() { sample_is "$1" "${S_UPDATE_NOW[@]}" "$C_GREEN_BUTTON" 12; }

# continue_game: starts the game again and presses 继续游戏 on its main menu,
# until the continued game's full sync is drawn (shots menu-continue and
# continued).
continue_game() {
  local syncs
  syncs=$(log_count "$shell_log" "Full sync sent to player")
  start_game
  wait_window 30
  wait_screen 40 "the main menu with 继续游戏" on_menu_with_continue
  shot menu-continue
  click "${P_MENU_CONTINUE[@]}"
  wait_log_count "$shell_log" "Full sync sent to player" "$syncs" 20
  sleep 1  # the redraw after the sync
  xdotool mousemove --window "$window" "${P_CANVAS_BLANK[@]}"
  shot continued
}

# read_autosave: the autosave slot's summary (save_summary.py) into $summary,
# kept as autosave.txt and logged.
read_autosave() {
  summary=$("$journey_here/save_summary.py" "$saves/autosave.sav")
  echo "$summary" >"$JOURNEY_OUT/autosave.txt"
  note "autosave: $(echo "$summary" | tr '\n' ';')"
}

# The game screen.

# new_sandbox_game: from the main menu, a new game of the first scenario
# (沙盒模式), until its first full sync.
new_sandbox_game() {
  local syncs
  # The first press on the menu also starts loading the game screen's code,
  # which a loaded machine takes many seconds over: the screens wait long.
  click "${P_MENU_SINGLE[@]}"
  wait_screen 30 "the 单人游戏 screen" on_single_player
  click "${P_SINGLE_NEW[@]}"
  wait_screen 30 "the 开始新游戏 screen" on_new_game
  shot new-game
  syncs=$(log_count "$shell_log" "Full sync sent to player")
  click "${P_NEW_NEXT[@]}"
  wait_log "$shell_log" "Loading scenario: 沙盒模式" 15
  wait_log_count "$shell_log" "Full sync sent to player" "$syncs" 20
}

# place TEXT X Y: searches the list for the building by name or id, opens its category and
# drags its cell onto the canvas; the server's full sync follows the building.
place() {
  local name=$1 x=$2 y=$3 n try
  for try in 1 2 3; do
    click "${P_GAME_SEARCH[@]}"
    xdotool key ctrl+a
    type_text "$name"
    wait_still 10 320 200 0 40
    click "${P_GAME_CATEGORY[@]}"
    wait_still 10 320 200 0 40
    placed=$((${placed:-0} + 1))
    shot "list-$placed"
    # On a busy machine xdotool may drop or repeat a character beyond ASCII:
    # a search that lists nothing is typed again.
    sample_is "$JOURNEY_OUT/list-$placed.png" "${S_GAME_CELL1[@]}" "$C_LIST" 6 || break
    ((try < 3)) || fail "the search for $name lists nothing"
  done
  sample_is "$JOURNEY_OUT/list-$placed.png" "${S_GAME_CELL2[@]}" "$C_LIST" 8 || fail "the search for $name leaves more than one building"
  n=$(log_count "$shell_log" "Full sync sent to player")
  drag "${P_GAME_CELL[@]}" "$x" "$y"
  wait_log_count "$shell_log" "Full sync sent to player" "$n" 10
  sleep 0.5  # the redraw after the sync
}
not_canvas() {  # not_canvas PNG CX CY: a node's header over the centre
  ! colour_near "$(region_colour "$1" 60 10 $(($2 - 30)) $(($3 - 30)))" "$C_CANVAS" 10
}
