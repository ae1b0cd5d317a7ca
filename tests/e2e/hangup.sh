# A terminal that goes away without a SIGHUP reaching the program (another session) ends its
# input: the program stops within 2 s instead of spinning.
RUN_PREFIX="setsid -w " start_program
wait_for "F10-меню" || exit 1
pid=$(pgrep -f "^$KVL_BIN\$" | head -1)
[ -n "$pid" ] || { echo "no process"; exit 1; }
stop_tmux
for i in $(seq 20); do
    kill -0 "$pid" 2>/dev/null || exit 0
    sleep 0.1
done
echo "still running 2 s after the hang-up"
ps -o pid,stat,pcpu,cmd -p "$pid"
kill "$pid"
exit 1
