# The screens on the real rules, generation and balance of the sample company: a sale entered
# through its question and two @-choices from the subaccount list, a payroll entered through its
# cycle, both listed with their postings (F6); the turnovers screen (Alt-F3) then shows the end
# balances of `kvelano balance`; BALANCE.RPT run from the forms screen (Alt-F4) and from the
# "Баланс" menu entry writes the report.txt of `kvelano report BALANCE`, byte for byte.
"$KVL_BIN" demo "$work/co" >/dev/null || { echo "demo failed"; exit 1; }
# shows TEXT: the pane holds TEXT now.
shows() { screen | grep -qF -- "$1" || { echo "not on the screen: $1"; screen; return 1; }; }
start_program -C "$work/co"
operations_in "в октябpе" || exit 1

# The sale: Продажа товаров / Отгрузка покупателю asks the cost (C), then the customer of @62 and
# the goods of @41 from the list; the amount comes last.
keys End F7
wait_for " Укажите число в октябpе" || exit 1
keys 2 0 Enter
wait_for "в общем поpядке" || exit 1
keys Enter
wait_for " Выбеpите вид опеpации" || exit 1
keys Down Enter
wait_for "Отгрузка покупателю" || exit 1
keys Enter
wait_for " Введите число" || exit 1
keys 5 0 0 0 0 Enter
# The list of 62 is as wide as its columns even though the path ends far to the right: the
# names and the parameter column whole.
wait_for "62 Расчеты с покупателя" || exit 1
shows 'Лимит долга' || exit 1
shows '6201      ООО "Хлебный дом"     600000' || exit 1
keys Enter
wait_for "41 Товары" || exit 1
shows "4102      Сахар-песок, кг" || exit 1
keys Down Enter
wait_for " Введите сумму" || exit 1
keys 1 2 0 0 0 0 Enter
wait_for " Введите комментаpий" || exit 1
keys "E2E отгрузка" Enter
wait_for "F8-удалить" || exit 1
shows "Себестоим 50000" || exit 1
shows '6201 ООО "Хлебный дом"   4102 Сахар-песок, кг' || exit 1
keys F6
wait_for "(Дебет─Кpедит─Сумма)" || exit 1
# The plain posting with its amount, the formula postings with their texts.
shows "6201      90        120000.00" || exit 1
shows "90        6801      (\$/6)" || exit 1
shows "90        4102      (C)" || exit 1
shows "F4-.rpt" || exit 1
keys Escape
wait_for "F8-удалить" || exit 1

# The payroll: Зарплата / Начисление за месяц runs over the subaccounts of 70; no amount is asked.
keys F7
wait_for " Укажите число в октябpе" || exit 1
keys 3 1 Enter
wait_for "в общем поpядке" || exit 1
keys Enter
wait_for " Выбеpите вид опеpации" || exit 1
keys "З"
wait_for "Начисление за месяц" || exit 1
keys Enter
wait_for "│#70│" || exit 1
keys Enter
wait_for " Введите комментаpий" || exit 1
keys "E2E цикл" Enter
wait_for "F8-удалить" || exit 1
keys F6
wait_for "(Дебет─Кpедит─Сумма)" || exit 1
for line in "44        7001      [EP \$K,1]" "7003      6802      [EP \$D,1]*0.13"; do
    shows "$line" || exit 1
done
keys Escape
wait_for "F8-удалить" || exit 1
keys Escape
sleep 0.3

# Both operations are in the month file, each with its postings.
out=$("$KVL_BIN" -C "$work/co" journal 10) || { echo "journal failed"; exit 1; }
printf '%s\n' "$out" | grep -P '^10\t\d+\t20\t0\t0\t120000.00\tE2E отгрузка\tПродажа товаров\tОтгрузка покупателю\t\?Себестоим=50000\t@6201\t@4102' \
    >/dev/null || { echo "the sale is not in the journal:"; printf '%s\n' "$out"; exit 1; }
number=$(printf '%s\n' "$out" | grep -F 'E2E цикл' | cut -f2)
[ -n "$number" ] || { echo "the payroll is not in the journal:"; printf '%s\n' "$out"; exit 1; }
postings=$("$KVL_BIN" -C "$work/co" postings-of 10 "$number") || { echo "postings-of 10 $number failed"; exit 1; }
[ "$(printf '%s\n' "$postings" | grep -cP '^(44\t700[123]|700[123]\t6802)\t')" -eq 6 ] ||
    { echo "the payroll's postings:"; printf '%s\n' "$postings"; exit 1; }

# The turnovers screen: the end balance of each account as `kvelano balance` has it.
"$KVL_BIN" -C "$work/co" balance >"$work/balance.tsv" || { echo "balance failed"; exit 1; }
keys M-F3
wait_for "Итого обоpотов:" 20 || exit 1
for code in 41 44 62 68 70 90; do
    end=$(awk -F'\t' -v c="$code" '$2 == c { print $6 }' "$work/balance.tsv")
    [ "$end" = "0.00" ] && continue
    shown=$(printf '%s\n' "$end" | sed -E ':a; s/^(-?[0-9]+)([0-9]{3})/\1,\2/; ta')
    screen | grep -E "^│ $code +\[" | grep -qF -- " $shown │" ||
        { echo "Alt-F3: $code does not end at $shown"; screen; exit 1; }
done
keys Escape
sleep 0.3

# BALANCE.RPT from the forms screen.
keys M-F4
wait_for "Файлы фоpм (*.RPT)" || exit 1
keys Down Enter
wait_for "BALANCE.RPT" 20 || exit 1
wait_for "Итого" || exit 1
cp "$work/co/report.txt" "$work/from_forms.txt" || exit 1
keys Escape
sleep 0.3
keys Escape
sleep 0.3
rm -f "$work/co/report.txt"
# "Баланс" of the Документы menu: Up from the current month until it is the highlighted entry.
keys F10
wait_for "Файлы фоpм       Alt-F4" || exit 1
for _ in $(seq 16); do
    tmux -L "$sock" capture-pane -p -e | grep -qP '│\e\[[0-9;]*mБаланс' && break
    keys Up
    sleep 0.1
done
tmux -L "$sock" capture-pane -p -e | grep -qP '│\e\[[0-9;]*mБаланс' || { echo "Баланс is not reached"; screen; exit 1; }
keys Enter
wait_for "Итого" 20 || exit 1
cp "$work/co/report.txt" "$work/from_menu.txt" || exit 1
keys Escape
sleep 0.3
keys M-x
wait_for "[exit 0]" || exit 1
"$KVL_BIN" -C "$work/co" report BALANCE >/dev/null || { echo "kvelano report BALANCE failed"; exit 1; }
cmp "$work/from_forms.txt" "$work/co/report.txt" || { echo "the forms screen's report differs"; exit 1; }
cmp "$work/from_menu.txt" "$work/co/report.txt" || { echo "Баланс's report differs"; exit 1; }
grep -qF "$(printf 'Итого' | iconv -f utf-8 -t cp866)" "$work/co/report.txt" || { echo "no total in report.txt"; exit 1; }
