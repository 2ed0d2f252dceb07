#!/usr/bin/env bash
# Cold start: the player starts Veltrafab in a fresh game root. The shell starts
# the game server and hands its port to the page, the page reaches the main
# menu, and the menu's background video plays.
source "$(dirname "$0")/support/support.sh"
journey_begin cold_start
make_game_root "$work/game"
start_game
wait_window 30

# The port comes through the shell: the server's line, then the shell's own.
wait_log "$shell_log" "[sidecar stdout] PORT:" 30
port=$(grep -oE '\[sidecar stdout\] PORT:[0-9]+' "$shell_log" | head -1 | cut -d: -f2)
wait_log "$shell_log" "sidecar port detected: $port" 10
log_has "$user_log" "sidecar port detected: $port" || fail "veltra.log lacks the port line"
note "server port $port"

wait_screen 40 "the main menu" on_main_menu
shot menu

# The video: the background left of the panel moves between two shots, and is
# not the black of the loading screen. Four journeys share the machine, and a
# pair of shots can take several seconds on two cores, so it is given a minute.
video_plays() {
  shot video-a
  sleep 0.5
  shot video-b
  local moved
  moved=$(changed_share "$JOURNEY_OUT/video-a.png" "$JOURNEY_OUT/video-b.png" 400 800 0 0)
  note "background changed: $moved"
  awk -v m="$moved" 'BEGIN { exit !(m > 0.02) }' &&
    ! colour_near "$(region_colour "$JOURNEY_OUT/video-b.png" 400 800 0 0)" "$C_LOADING_BLACK" 4
}
wait_until 60 "the background video playing" video_plays
shot menu-video
note "cold start: menu with video"

# Closing the window ends the server too.
close_game
log_has "$shell_log" "killing sidecar process on exit" || fail "no \"killing sidecar process on exit\" line"
