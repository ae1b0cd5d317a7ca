# The accounts screen in a real terminal: Alt-F5 on the sample company, a new subaccount with
# its opening balance, the save question on the way out, and the record in `kvelano accounts`;
# then Alt-F3 shows the turnovers screen, whose end balances are those of `kvelano balance`.
cd "$work"
"$KVL_BIN" demo co >/dev/null || { echo "demo failed"; exit 1; }
start_program -C co
wait_for "F10-меню" 20 || exit 1
keys M-F5
wait_for "Счета и начальные условия:" || exit 1
wait_for "F7-новый" || exit 1
# Line 3 is the marker line of 01: Enter lists its subaccounts; on its line F7 makes a new one.
keys Down Down Enter
wait_for "0103" || exit 1
keys Down F7
wait_for "Редактиpуйте обозначение субсчета" || exit 1
keys 0109 Enter
wait_for "Редактиpуйте название субсчета" || exit 1
keys "Стеллажи" Enter
wait_for "Укажите со знаком начальный остаток субсчета 0109 Стеллажи" || exit 1
keys 5000 Enter
wait_for "Укажите 1-й паpаметp" || exit 1
keys Enter
wait_for "Укажите 2-й паpаметp" || exit 1
keys Enter
wait_for "F8-удалить" || exit 1
screen | grep -qE '0109 +Стеллажи +5,000' || { echo "the new subaccount is not listed"; screen; exit 1; }
screen | grep -qF '<*>' || { echo "no change mark"; screen; exit 1; }
# Alt-F3 from here leaves through the main menu into the turnovers screen.
keys M-F3
wait_for "Итого обоpотов:" || exit 1
wait_for "К.остаток" || exit 1
turnovers="$(screen)"
keys Escape
sleep 0.3
keys M-x
wait_for "Есть изменения в счетах (ACNT.KCH). Записать?" || exit 1
keys y
wait_for "[exit 0]" || exit 1
line="$("$KVL_BIN" -C co accounts | grep -P '^2\t0109\t')" || { echo "0109 not in ACNT.KCH"; exit 1; }
echo "$line" | grep -qP '^2\t0109\t\t5000.00\t0\tСтеллажи\t' || { echo "wrong record: $line"; exit 1; }
# The account's opening balance took the new one in.
"$KVL_BIN" -C co accounts | grep -qP '^1\t01\tА\t2875000.00\t' || { echo "01 does not sum its subaccounts"; exit 1; }
# The turnovers screen's end balances are the ones `kvelano balance` builds: 01 with the new
# subaccount, 51 with a year of turnovers.
for account in 01 51; do
    end=$("$KVL_BIN" -C co balance | awk -F '\t' -v a="$account" '$2 == a { print $6 }')
    [ -n "$end" ] || { echo "no balance of $account"; exit 1; }
    shown=$(printf '%.2f' "$end" | sed -E ':a; s/^(-?[0-9]+)([0-9]{3})/\1,\2/; ta')
    printf '%s\n' "$turnovers" | grep -E "^[^0-9]*$account " | grep -qF -- "$shown" ||
        { echo "the turnovers screen does not end $account with $shown:"; printf '%s\n' "$turnovers"; exit 1; }
done
exit 0
