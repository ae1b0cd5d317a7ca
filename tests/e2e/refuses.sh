# Without a terminal, or in one smaller than 80x25, the program refuses to start with status 2.
out="$("$KVL_BIN" </dev/null 2>&1)"; status=$?
[ $status -eq 2 ] || { echo "no terminal: exit $status"; exit 1; }
echo "$out" | grep -q "needs a terminal" || { echo "no terminal: message: $out"; exit 1; }
COLS=70 ROWS=20 start_program
wait_for "[exit 2]" || exit 1
screen | grep -q "needs at least 80 columns" || { echo "small terminal: no message"; screen; exit 1; }
