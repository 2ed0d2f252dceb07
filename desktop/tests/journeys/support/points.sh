# Where the journeys point (P_) and where they sample a screen's colour (S_,
# the top-left corner of a 10x6 patch), in window coordinates of the fixed
# 1280x800 window, taken from screenshots of each screen. Menu panels are
# centred, so a panel's buttons move when it gains a row.

# Main menu without saves.
S_MENU_HEADER=(555 235)          # panel header, right of its title
S_MENU_BUTTON=(560 283)          # 单人游戏, left of its text
P_MENU_SINGLE=(640 295)          # 单人游戏
# Main menu with a save: the green 继续游戏 comes first.
S_MENU_CONTINUE=(600 262)
P_MENU_CONTINUE=(640 268)
# The update dialog over the main menu.
S_UPDATE_NOW=(459 459)           # 立即更新, left of its text
P_UPDATE_NOW=(502 476)
# 单人游戏 screen.
S_SINGLE_HEADER=(700 300)        # panel header (a grey button of the main menu there)
P_SINGLE_NEW=(640 372)           # 创建游戏
# 开始新游戏 screen: the first scenario (沙盒模式) is chosen already.
S_NEW_NEXT=(1099 665)            # 下一步, above its text
P_NEW_NEXT=(1109 677)
# Game screen: the building list's search field, the one category row and
# the one building cell that a search for a single building leaves.
P_GAME_SEARCH=(198 63)
P_GAME_CATEGORY=(70 141)
P_GAME_CELL=(57 180)
S_GAME_CELL1=(20 185)            # inside the first cell, left of its text
S_GAME_CELL2=(150 177)           # where a second cell would be
C_LIST=22,32,61                  # the building list's background
# The canvas: a node drawn for a building at (x, y) has its centre at
# (x + CANVAS_X0, y + CANVAS_Y0) while the view is not panned.
CANVAS_X0=320
CANVAS_Y0=40
# Drop points of the two buildings (node centres) and a blank canvas spot.
P_DROP_SOURCE=(500 300)
P_DROP_STORE=(850 300)
P_CANVAS_BLANK=(700 600)
# A row node is 180 wide and 80 high with one row; its first row's anchors
# lie 10 px inside its sides, 6 px below its centre (header 36, half a row 10).
NODE_HALF_W=90
NODE_HALF_H=40
NODE_HEADER_H=36
ANCHOR_INSET=10
ANCHOR_DY=6
# The in-game menu over the game screen: its red 退出, the last button.
S_GAME_QUIT=(520 512)
P_GAME_QUIT=(640 526)
C_RED_BUTTON=217,83,79

C_PANEL_HEADER=43,43,43
C_GREY_BUTTON=140,140,140
C_GREEN_BUTTON=92,184,92
C_CANVAS=27,27,46
C_LOADING_BLACK=10,10,10
