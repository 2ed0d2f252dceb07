#!/usr/bin/env bash
# New game, two buildings placed from the building list and joined by a
# conveyor, the window closed: the server's final save holds them, and the
# next start's "继续游戏" draws them again.
source "$(dirname "$0")/support/support.sh"
journey_begin place_close_continue
make_game_root "$work/game"
start_game
wait_window 30
wait_screen 40 "the main menu" on_main_menu

new_sandbox_game
place source_iron_ore "${P_DROP_SOURCE[@]}"  # 铁矿源, found by its id
place 沙盒仓库 "${P_DROP_STORE[@]}"
xdotool mousemove --window "$window" "${P_CANVAS_BLANK[@]}"
shot placed
not_canvas "$JOURNEY_OUT/placed.png" "${P_DROP_SOURCE[@]}" || fail "no node where 铁矿源 was dropped"
not_canvas "$JOURNEY_OUT/placed.png" "${P_DROP_STORE[@]}" || fail "no node where 沙盒仓库 was dropped"

# The conveyor: from the source's output anchor to the store's input anchor.
out_x=$((P_DROP_SOURCE[0] + NODE_HALF_W - ANCHOR_INSET)) out_y=$((P_DROP_SOURCE[1] + ANCHOR_DY))
in_x=$((P_DROP_STORE[0] - NODE_HALF_W + ANCHOR_INSET)) in_y=$((P_DROP_STORE[1] + ANCHOR_DY))
xdotool mousemove --window "$window" "$((out_x - 20))" "$out_y" sleep 0.3 mousemove --window "$window" "$out_x" "$out_y" sleep 0.3
n=$(log_count "$shell_log" "Full sync sent to player")
drag "$out_x" "$out_y" "$in_x" "$in_y"
wait_log_count "$shell_log" "Full sync sent to player" "$n" 10
sleep 0.5
xdotool mousemove --window "$window" "${P_CANVAS_BLANK[@]}"
shot connected
# conveyor_drawn PNG X1 X2 Y: the edge's colour in a strip half way along.
conveyor_drawn() {
  local x=$((($2 + $3) / 2 - 2)) top=$(($4 - 12)) g
  g=$(convert "$1" -crop "4x24+$x+$top" +repage -format '%[fx:int(255*maxima.g)]' info:)
  ((g > 150))
}
conveyor_drawn "$JOURNEY_OUT/connected.png" "$out_x" "$in_x" "$out_y" || fail "no conveyor drawn between the anchors"

# Closing the window: the server's shutdown writes the final save.
close_game
log_has "$shell_log" "Final autosave completed" || fail "no final save on exit"
read_autosave
grep -q '^building source_iron_ore ' <<<"$summary" || fail "the autosave lacks 铁矿源"
grep -q '^building 仓库 ' <<<"$summary" || fail "the autosave lacks 沙盒仓库"
(($(grep -c '^building ' <<<"$summary") == 2)) || fail "the autosave holds other than two buildings"
connections=$(sed -n 's/^connections //p' <<<"$summary")
((connections == 1)) || fail "the autosave holds $connections conveyors"

# The next start continues the newest save and draws both buildings where the
# save has them.
continue_game
while read -r _ def x y; do
  not_canvas "$JOURNEY_OUT/continued.png" $((x + CANVAS_X0)) $((y + CANVAS_Y0)) ||
    fail "after 继续游戏 no node for $def at ($x, $y)"
done < <(grep '^building ' <<<"$summary")
read -r _ _ sx sy < <(grep '^building source_iron_ore ' <<<"$summary")
read -r _ _ dx dy < <(grep '^building 仓库 ' <<<"$summary")
conveyor_drawn "$JOURNEY_OUT/continued.png" $((sx + CANVAS_X0 + NODE_HALF_W - ANCHOR_INSET)) \
  $((dx + CANVAS_X0 - NODE_HALF_W + ANCHOR_INSET)) $((sy + CANVAS_Y0 + ANCHOR_DY)) ||
  fail "after 继续游戏 no conveyor between the buildings"
note "continued: both buildings and the conveyor drawn"
