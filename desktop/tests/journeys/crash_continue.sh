#!/usr/bin/env bash
# A new game with one building placed, then Veltrafab ends as a crash ends it
# (the kill signal, so it stops nothing): its server sees that, stops through
# its final save and ends instead of running on. The next start's 继续游戏
# draws the building.
source "$(dirname "$0")/support/support.sh"
journey_begin crash_continue
make_game_root "$work/game"
start_game
wait_window 30
wait_screen 40 "the main menu" on_main_menu

new_sandbox_game
place source_iron_ore "${P_DROP_SOURCE[@]}"  # 铁矿源
xdotool mousemove --window "$window" "${P_CANVAS_BLANK[@]}"
shot placed
not_canvas "$JOURNEY_OUT/placed.png" "${P_DROP_SOURCE[@]}" || fail "no node where 铁矿源 was dropped"

server=$(game_pids veltra-client)
[ -n "$server" ] || fail "no server running"
touch "$work/crashed"
kill -KILL $(game_pids Veltrafab)
wait_until 30 "the server ending after Veltrafab's crash" eval '! game_running'
note "the server ended after the crash"
[ "$saves/autosave.sav" -nt "$work/crashed" ] || fail "no save written after the crash"

read_autosave
grep -q '^building source_iron_ore ' <<<"$summary" || fail "the final save lacks 铁矿源"

continue_game
read -r _ _ x y < <(grep '^building source_iron_ore ' <<<"$summary")
not_canvas "$JOURNEY_OUT/continued.png" $((x + CANVAS_X0)) $((y + CANVAS_Y0)) ||
  fail "after 继续游戏 no node for 铁矿源 at ($x, $y)"
note "continued: the building placed before the crash drawn"
