#!/bin/bash
# Helpers for terminal tests: a private tmux server with an 80x50 UTF-8 pane, typing and reading.
# Usage: harness.bash test.sh   (the test sees the functions below and $KVL_BIN)
set -u
export LANG=C.UTF-8
base="kvl-e2e-$$"
runs=0
sock="$base-0"
work="$(mktemp -d)"
repo="$(realpath "$(dirname "$1")/../..")"
cleanup() {
    local i
    for ((i = 0; i <= runs; i++)); do tmux -L "$base-$i" kill-server 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# start_program ARGS...: runs kvelano with ARGS in $work inside a pane of $COLS x $ROWS (80x50),
# after $RUN_PREFIX (a command such as "setsid -w " or "TERM=dumb ") when set; after it ends the
# pane shows "[exit N]" and the terminal modes that were left behind.
start_program() {
    # Each run gets a server of its own, so a stopping one never races the next.
    runs=$((runs + 1))
    sock="$base-$runs"
    tmux -L "$sock" -u new-session -d -x "${COLS:-80}" -y "${ROWS:-50}" -c "$work" \
        "${RUN_PREFIX:-}$KVL_BIN $*; echo \"[exit \$?]\"; stty -a | tr ' ;' '\n\n' | grep -E '^-?(icanon|echo)\$' | tr '\n' ' '; echo; sleep 30"
}
# start_make_run: the README's run command in the repository, on a company folder in $work.
start_make_run() {
    runs=$((runs + 1))
    sock="$base-$runs"
    tmux -L "$sock" -u new-session -d -x 80 -y 50 -c "$repo" \
        "make -s run COMPANY=$work/company 2>$work/make.err; echo \"[exit \$?]\"; stty -a | tr ' ;' '\n\n' | grep -E '^-?(icanon|echo)\$' | tr '\n' ' '; echo; sleep 30"
}
stop_tmux() { tmux -L "$sock" kill-server 2>/dev/null; }
keys() { tmux -L "$sock" send-keys "$@"; }
screen() { tmux -L "$sock" capture-pane -p 2>/dev/null; }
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
# operations_in TITLE: from the desktop, the operations screen (Alt-F2) paged on to the month
# whose title holds TITLE ("в октябpе").
operations_in() {
    wait_for "F10-меню" || return 1
    keys M-F2
    wait_for "Всего опеpаций:" || return 1
    for _ in $(seq 12); do
        screen | grep -qF -- "$1" && break
        keys PageDown
        sleep 0.2
    done
    wait_for "$1"
}
source "$1"
