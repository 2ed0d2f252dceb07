#!/usr/bin/env bash
# The update: a game root that is a clone of a local bare repository, whose
# remote holds a newer commit; a local manifest server announces a newer
# version. "立即更新" in the menu's dialog closes the window, the updater checks
# the new commit out and starts Veltrafab again.
# Veltrafab here is Veltrafab-journey, whose pages ask the update server
# named by the build (VELTRA_JOURNEY_UPDATE_SERVER, JOURNEY_UPDATE_SERVER here).
source "$(dirname "$0")/support/support.sh"
journey_begin update
server=${JOURNEY_UPDATE_SERVER:?the update server of the journey build}
[[ $server =~ ^http://127\.0\.0\.1:([0-9]+)/?$ ]] || fail "update server $server is not http://127.0.0.1:<port>/"
port=${BASH_REMATCH[1]}
program=$JOURNEY_BUILD/desktop/Veltrafab-journey
[ -x "$program" ] || fail "$program missing (built when VELTRA_JOURNEY_UPDATE_SERVER is set)"

# The release history: version 1, cloned as the installed game, then version 2.
git_q() { git -c user.name=Journey -c user.email=journey@localhost -c init.defaultBranch=main "$@" >/dev/null 2>&1 || fail "git $*"; }
release=$work/release
make_game_root "$release" "$program"
echo 1 >"$release/VERSION"
git_q init "$release"
git_q -C "$release" add -A
git_q -C "$release" commit -m "version 1"
git_q clone --bare "$release" "$work/origin.git"
git_q -C "$release" remote add origin "$work/origin.git"
git_q clone "$work/origin.git" "$work/game"
root=$work/game
echo 2 >"$release/VERSION"
git_q -C "$release" commit -am "version 2"
git_q -C "$release" push origin main
new_commit=$(git -C "$release" rev-parse HEAD)

# The manifest server.
mkdir -p "$work/site/releases/updates"
echo '{"version": "9.9.9", "notes": "Journey release"}' >"$work/site/releases/updates/update.json"
manifest_log=$work/manifest.log
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >"$manifest_log" 2>&1 &
helper_pids+=($!)
# Ours, not another run's on the same port: our server must still be running.
served() {
  kill -0 "${helper_pids[-1]}" 2>/dev/null || fail "the manifest server ended: $(tail -1 "$manifest_log") (port $port in use?)"
  curl -fsS "http://127.0.0.1:$port/releases/updates/update.json" >/dev/null 2>&1
}
wait_until 10 "the manifest server on port $port" served
sleep 0.3
served || fail "the manifest server on port $port stopped answering"

start_game
wait_window 30
wait_log "$manifest_log" "GET /releases/updates/update.json" 40
wait_log "$shell_log" "fetch_url: status=200" 10
wait_screen 20 "the update dialog" on_update_dialog
shot update-dialog

click "${P_UPDATE_NOW[@]}"
wait_until 20 "the window closing" window_gone
wait_until 60 "the updater finishing" log_has "$root/updater.log" "Update completed successfully!"
[ "$(git -C "$root" rev-parse HEAD)" = "$new_commit" ] || fail "the game root is not at the new commit"
[ "$(cat "$root/VERSION")" = 2 ] || fail "VERSION is not 2 after the update"
note "updated to $new_commit"

# Veltrafab again, started by the updater from the game root.
wait_until 30 "Veltrafab starting again" eval '(($(log_count "$shell_log" "exe path: $root/Veltrafab") >= 2))'
wait_window 30
wait_screen 40 "the menu of the restarted game" on_update_dialog
shot restarted
note "restarted"
