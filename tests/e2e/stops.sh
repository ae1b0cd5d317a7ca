# A terminal that cannot place the cursor is refused; a fatal stop stays on the screen until a key
# and its message reaches the error output after the terminal is restored.
RUN_PREFIX="TERM=dumb " start_program
wait_for "[exit 2]" || exit 1
screen | grep -q "cannot place the cursor" || { echo "TERM=dumb: no message"; screen; exit 1; }
stop_tmux
mkdir "$work/extrd.dat"  # neither opened nor created as a file
start_program "2>$work/stderr"
wait_for "I/O error: EXTRD.DAT" || exit 1
sleep 0.5
screen | grep -q "\[exit" && { echo "the stop did not wait for a key"; screen; exit 1; }
keys q
wait_for "[exit 1]" || exit 1
grep -qx "I/O error: EXTRD.DAT" "$work/stderr" || { echo "stderr: $(cat "$work/stderr")"; exit 1; }
screen | grep -qE '(^| )icanon echo' || { echo "terminal not restored"; screen; exit 1; }
