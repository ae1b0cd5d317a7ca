# The binary starts in a real terminal and reports its version and its usage.
start_program --version
wait_for "[exit 0]" || exit 1
screen | grep -q '^kvelano [0-9]' || { echo "no version line"; screen; exit 1; }
stop_tmux
start_program --bogus
wait_for "[exit 2]" || exit 1
screen | grep -qF "Usage: kvelano" || { echo "no usage on a bad argument"; screen; exit 1; }
stop_tmux
# A stray argument after --version is a usage error like any other.
out="$("$KVL_BIN" --version extra 2>&1)"; status=$?
[ $status -eq 2 ] || { echo "--version extra: exit $status"; exit 1; }
echo "$out" | grep -qF "Usage: kvelano" || { echo "--version extra: no usage: $out"; exit 1; }
# The sample company's "start it with" line is a command that works as printed, from anywhere.
line="$(cd / && "$KVL_BIN" demo "$work/demo company")" || { echo "demo failed"; exit 1; }
start="${line#*start it with: }"
[ "$start" != "$line" ] || { echo "no start line: $line"; exit 1; }
(cd / && eval "$start accounts" >/dev/null) || { echo "the printed command does not work: $start"; exit 1; }
