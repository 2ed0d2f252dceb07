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

# program_pids NAME: the processes of the game root's program NAME (find
# fails on processes that end while it reads /proc).
program_pids() { find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$root/$1" 2>/dev/null | cut -d/ -f3 || true; }
server=$(program_pids veltra-client)
[ -n "$server" ] || fail "no server running"
touch "$work/crashed"
kill -KILL $(program_pids Veltrafab)
wait_until 30 "the server ending after Veltrafab's crash" eval '! game_running'
note "the server ended after the crash"
[ "$saves/autosave.sav" -nt "$work/crashed" ] || fail "no save written after the crash"

summary=$("$journey_here/save_summary.py" "$saves/autosave.sav")
note "autosave: $(echo "$summary" | tr '\n' ';')"
grep -q '^building source_iron_ore ' <<<"$summary" || fail "the final save lacks 铁矿源"

syncs=$(log_count "$shell_log" "Full sync sent to player")
start_game
wait_window 30
wait_screen 40 "the main menu with 继续游戏" on_menu_with_continue
click "${P_MENU_CONTINUE[@]}"
wait_log_count "$shell_log" "Full sync sent to player" "$syncs" 20
sleep 1
xdotool mousemove --window "$window" "${P_CANVAS_BLANK[@]}"
shot continued
read -r _ _ x y < <(grep '^building source_iron_ore ' <<<"$summary")
not_canvas "$JOURNEY_OUT/continued.png" $((x + CANVAS_X0)) $((y + CANVAS_Y0)) ||
  fail "after 继续游戏 no node for 铁矿源 at ($x, $y)"
note "continued: the building placed before the crash drawn"
