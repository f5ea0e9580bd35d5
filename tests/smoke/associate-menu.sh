# Sourced by the association's smoke tests after xvfb-session.sh: `toggle_association`, which
# clicks Options, Associate in the real player.
#
# toggle_association CHECK...: starts "$program", chooses Options (Alt and the Cyrillic access
# letter), then Associate, waits until the command CHECK... succeeds, and closes the player with
# Esc (which saves the check mark). Keys sent before the menu is up are lost on a busy machine,
# so a toggle whose effect does not show is tried again; the click writes what it changes at
# once, so CHECK can tell whether it happened. Fails after three tries.
toggle_association() {
    for _ in 1 2 3; do
        "$program" >"$work/quavero.log" 2>&1 &
        player=$!
        # This player's own window: one of a player that just ended may not be gone yet.
        window=$(timeout 20 xdotool search --sync --onlyvisible --all --pid "$player" --name '^Quavero$' 2>/dev/null | head -n 1)
        [ -n "$window" ] || fail "the main window did not appear"
        xdotool windowfocus --sync "$window" 2>/dev/null || true
        # The menu's popup is a second window of the player: wait for it before choosing the
        # item, and open the menu again where the keys came before the window took input.
        local opened=no
        for _ in 1 2 3 4 5; do
            xdotool key --window "$window" alt+Cyrillic_pe 2>/dev/null
            for _ in $(seq 1 20); do
                if [ "$(xdotool search --onlyvisible --pid "$player" 2>/dev/null | wc -l)" -ge 2 ]; then
                    opened=yes
                    break
                fi
                sleep 0.1
            done
            [ "$opened" = yes ] && break
        done
        xdotool key Cyrillic_a 2>/dev/null
        local done=no
        for _ in $(seq 1 50); do
            if "$@"; then
                done=yes
                break
            fi
            sleep 0.1
        done
        # Esc until the window is gone: an Esc may first close a menu that is still open.
        for _ in $(seq 1 20); do
            kill -0 "$player" 2>/dev/null || break
            press_escape "$window"
            sleep 0.5
        done
        if kill -0 "$player" 2>/dev/null; then
            local shown
            shown=$(for id in $(xdotool search --onlyvisible --pid "$player" 2>/dev/null); do
                printf '%s "%s"; ' "$id" "$(xdotool getwindowname "$id" 2>/dev/null)"
            done)
            kill "$player"
            fail "the player did not close on Esc (its windows: $shown; the check: $done)"
        fi
        wait "$player" || fail "the player ended with status $?"
        player=
        [ "$done" = yes ] && return 0
    done
    return 1
}
