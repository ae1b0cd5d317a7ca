# The operations screen on the sample company: a cash receipt from a customer chosen from the
# list is entered in October, saved at once, and survives a SIGKILL right after the save: the
# month file is whole and `kvelano journal` lists it. A second run shows it in the list.
"$KVL_BIN" demo "$work/co" >/dev/null || { echo "demo failed"; exit 1; }
before=$("$KVL_BIN" -C "$work/co" journal 10 | tail -n +2 | wc -l)
october() { operations_in "в октябpе"; }
start_program -C "$work/co"
october || exit 1
keys F7
wait_for " Укажите число в октябpе" || exit 1
keys 1 5 Enter
wait_for "в общем поpядке" || exit 1
keys Enter
wait_for " Выбеpите вид опеpации" || exit 1
keys "К"  # Касса, by its letter
wait_for "Оплата от покупателя" || exit 1
keys "О"  # Оплата от покупателя
wait_for "Хлебный дом" || exit 1
keys Down Enter  # the second customer
wait_for " Введите сумму" || exit 1
keys 7 7 7 Enter
wait_for " Введите комментаpий" || exit 1
keys "E2E ПКО" Enter
wait_for "F8-удалить" || exit 1
# The save came before the list's status line: kill the program at once.
pane=$(tmux -L "$sock" display -p '#{pane_pid}')
pid=$(pgrep -P "$pane" -x kvelano)
[ -n "$pid" ] || { echo "no program to kill"; exit 1; }
kill -KILL "$pid"
wait_for "[exit 137]" || exit 1
size=$(stat -c %s "$work/co/202610.KOM")
[ $((size % 380)) -eq 0 ] || { echo "month file of $size bytes is not whole"; exit 1; }
out=$("$KVL_BIN" -C "$work/co" journal 10) || { echo "journal failed"; exit 1; }
after=$(printf '%s\n' "$out" | tail -n +2 | wc -l)
[ "$after" -eq $((before + 1)) ] || { echo "journal: $before operations before, $after after"; exit 1; }
printf '%s\n' "$out" | grep -P '^10\t\d+\t15\t0\t0\t777.00\tE2E ПКО\tКасса\tОплата от покупателя\t@6202' >/dev/null ||
    { echo "the operation is not in the journal:"; printf '%s\n' "$out"; exit 1; }
number=$(printf '%s\n' "$out" | grep -F 'E2E ПКО' | cut -f2)
postings=$("$KVL_BIN" -C "$work/co" postings-of 10 "$number") || { echo "postings-of 10 $number failed"; exit 1; }
printf '%s\n' "$postings" | grep -P '^50\t6202\t777.00\t' >/dev/null ||
    { echo "the postings of the operation:"; printf '%s\n' "$postings"; exit 1; }
stop_tmux
start_program -C "$work/co"
october || exit 1
keys End
wait_for "E2E ПКО" || exit 1
screen | grep -qF 'Магазин "Берёзка"' || { echo "the chosen customer is not shown"; screen; exit 1; }
keys Escape
sleep 0.3
keys M-x
wait_for "[exit 0]" || exit 1
