#!/usr/bin/env bash
# A sandbox game: two of the scenario's own buildings placed, the game left with
# the in-game menu's 退出 (which saves it), the window closed. The next start's
# 继续游戏 draws those buildings as the scenario defines them, with their names
# and colours, not as plain boxes of the base game.
source "$(dirname "$0")/support/support.sh"
journey_begin sandbox_leave_continue
make_game_root "$work/game"
start_game
wait_window 30
wait_screen 40 "the main menu" on_main_menu

new_sandbox_game
place source_iron_ore "${P_DROP_SOURCE[@]}"  # 铁矿源
place 沙盒仓库 "${P_DROP_STORE[@]}"
xdotool mousemove --window "$window" "${P_CANVAS_BLANK[@]}"
shot placed
for at in P_DROP_SOURCE P_DROP_STORE; do
  declare -n p=$at
  not_canvas "$JOURNEY_OUT/placed.png" "${p[@]}" || fail "no node at $at"
done

# 退出 saves into the autosave slot first; the menu then offers 继续游戏.
xdotool key --window "$window" Escape
wait_screen 30 "the in-game menu" on_in_game_menu
shot in-game-menu
click "${P_GAME_QUIT[@]}"
wait_log "$shell_log" "Game saved to slot: autosave" 15
wait_screen 20 "the main menu with 继续游戏" on_menu_with_continue
close_game
read_autosave
grep -q '^scenario sandbox$' <<<"$summary" || fail "the autosave does not name the sandbox scenario"

continue_game

# Each node's header (its name on the definition's colour) looks as it did
# when it was placed; a building the game data no longer knows is drawn
# under its id on the plain colour.
for at in P_DROP_SOURCE P_DROP_STORE; do
  declare -n p=$at
  x=$((p[0] - NODE_HALF_W + 4)) y=$((p[1] - NODE_HALF_H + 4))
  share=$(changed_share "$JOURNEY_OUT/placed.png" "$JOURNEY_OUT/continued.png" $((2 * NODE_HALF_W - 8)) $((NODE_HEADER_H - 8)) "$x" "$y")
  note "header at $at: $share changed"
  awk -v s="$share" 'BEGIN { exit !(s < 0.02) }' || fail "after 继续游戏 the node at $at is not drawn as placed ($share of its header changed)"
done
note "continued: both sandbox buildings drawn with their names"
