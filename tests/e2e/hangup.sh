# A terminal that goes away without a SIGHUP reaching the program (another session) ends its
# input: the program stops within 2 s instead of spinning.
RUN_PREFIX="setsid -w " start_program
wait_for "F10-меню" || exit 1
pid=$(pgrep -f "^$KVL_BIN\$" | head -1)
[ -n "$pid" ] || { echo "no process"; exit 1; }
stop_tmux
# Ended means gone or a zombie: once setsid has gone with the session, the process is reaped by
# whatever adopts it, which in a container may take its time.
ended() {
    case "$(ps -o stat= -p "$pid" 2>/dev/null)" in '' | Z*) return 0 ;; *) return 1 ;; esac
}
for i in $(seq 20); do
    ended && exit 0
    sleep 0.1
done
echo "still running 2 s after the hang-up"
ps -o pid,stat,pcpu,cmd -p "$pid"
kill "$pid" 2>/dev/null
exit 1
