#!/bin/bash
# Helpers for terminal tests: a private tmux server with an 80x50 UTF-8 pane, typing and reading.
# Usage: lib.sh test.sh   (the test sees the functions below and $KVL_BIN)
set -u
export LANG=C.UTF-8
sock="kvl-e2e-$$"
work="$(mktemp -d)"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT

# start_program ARGS...: runs kvelano with ARGS in $work inside the pane.
start_program() {
    tmux -L "$sock" -u new-session -d -x 80 -y 50 -c "$work" \
        "$KVL_BIN $*; echo \"[exit \$?]\"; sleep 30"
}
keys() { tmux -L "$sock" send-keys "$@"; }
screen() { tmux -L "$sock" capture-pane -p; }
# wait_for TEXT [SECONDS]: waits until the pane shows TEXT.
wait_for() {
    local deadline=$((SECONDS + ${2:-10}))
    while [ $SECONDS -lt $deadline ]; do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    echo "timed out waiting for: $1"
    screen
    return 1
}
source "$1"
