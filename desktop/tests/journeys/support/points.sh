# Where the journeys point and what colours they read, in window coordinates
# of the fixed 1280x800 window, taken from screenshots of each screen.
# Menu panels are centred, so a panel's buttons move when it gains a row.

# Main menu without saves: header of the panel, first button (单人游戏).
P_MENU_HEADER=(555 235)          # panel header, grey 43,43,43
P_MENU_SINGLE=(640 295)          # 单人游戏
# Main menu with a save: the green 继续游戏 comes first.
P_MENU_CONTINUE=(640 268)        # 继续游戏, green 92,184,92
# The update dialog over the main menu.
P_UPDATE_NOW=(502 476)           # 立即更新
P_UPDATE_GREEN=(459 459)         # its green left of the text
# 单人游戏 screen.
P_SINGLE_HEADER=(700 300)        # panel header (a grey button of the main menu there)
P_SINGLE_NEW=(640 372)           # 创建游戏
# 开始新游戏 screen: the first scenario (沙盒模式) is chosen already.
P_NEW_NEXT=(1109 677)            # 下一步, green 92,184,92
# Game screen: the building list's search field, the one category row and
# the one building cell that a search for a single building leaves.
P_GAME_SEARCH=(198 63)
P_GAME_CATEGORY=(70 141)
P_GAME_CELL=(57 180)
# The canvas: a node drawn for a building at (x, y) has its centre at
# (x + CANVAS_X0, y + CANVAS_Y0) while the view is not panned.
CANVAS_X0=320
CANVAS_Y0=40
C_CANVAS=27,27,46
# Drop points of the two buildings (node centres) and a blank canvas spot.
P_DROP_SOURCE=(500 300)
P_DROP_STORE=(850 300)
P_CANVAS_BLANK=(700 600)
# A row node is 180 wide; its first row's anchors lie 10 px inside its
# sides, 46 px below its top (header 36, half a row 10); nodes are 80 high.
NODE_HALF_W=90
NODE_HALF_H=40
ANCHOR_INSET=10
ANCHOR_DY=6                      # first row anchor below the node centre

C_PANEL_HEADER=43,43,43
C_GREEN_BUTTON=92,184,92
C_LOADING_BLACK=10,10,10
