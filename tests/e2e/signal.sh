# A termination signal shows the last screen, gives the terminal back and ends with 128 + signal.
start_program
wait_for "F10-меню" || exit 1
pkill -TERM -f "^$KVL_BIN\$" || { echo "no process to signal"; exit 1; }
wait_for "[exit 143]" || exit 1
screen | grep -qE '(^| )icanon echo' || { echo "terminal not restored"; screen; exit 1; }
