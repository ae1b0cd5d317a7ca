# The forms screen in a real terminal: Alt-F4 lists a form written into the sample company (it
# has none of its own), Enter runs it and the viewer shows report.txt, the same report.txt that
# `kvelano report` writes; a line broken in the editor makes the next run open the editor on it.
"$KVL_BIN" demo "$work/company" >/dev/null || { echo "demo failed"; exit 1; }
form='* Сумма чисел\r\nS=0\r\nFOR I=1 TO 4\r\nS=S+I\r\nENDFOR\r\nИтого ^^^^S^^^\r\n'
printf "$form" | iconv -f UTF-8 -t CP866 > "$work/company/SUM.RPT"
start_program -C company
wait_for "F10-меню" || exit 1
keys M-F4
wait_for "Файлы фоpм (*.RPT)" || exit 1
wait_for "SUM      * Сумма чисел" || exit 1
keys s u
sleep 0.3
keys Enter
wait_for "Итого   10.000" || exit 1
screen | grep -q "SUM.RPT" || { echo "the viewer is not titled with the form"; screen; exit 1; }
cp "$work/company/report.txt" "$work/from_screen.txt"
keys Escape
wait_for "Enter-пуск" || exit 1

# F4: line 4 gets a stray "+(" and is saved; the run lands in the editor on line 4.
keys F4
wait_for "Стp.   1" || exit 1
keys Down Down Down End + "("
wait_for "S=S+I+(" || exit 1
keys F2
for i in $(seq 50); do screen | grep -q '^  < > ' && break; sleep 0.1; done
keys Escape
wait_for "Enter-пуск" || exit 1
keys Enter
wait_for "Стp.   4 Поз.  8" || exit 1
wait_for "Неожиданный символ" || exit 1  # the compiler's message, shown once
screen | grep -q "SUM.RPT" || { echo "the editor is not on SUM.RPT"; screen; exit 1; }
keys Escape
wait_for "F9-линии" || exit 1
[ "$(iconv -f CP866 -t UTF-8 "$work/company/SUM.RPT" | sed -n 4p | tr -d '\r')" = "S=S+I+(" ] ||
    { echo "the broken line was not saved"; exit 1; }
keys Escape
wait_for "Enter-пуск" || exit 1
keys Escape
sleep 0.3
keys M-x
wait_for "[exit 0]" || exit 1

# The batch command on the form as it was gives the same report.txt, byte for byte.
printf "$form" | iconv -f UTF-8 -t CP866 > "$work/company/SUM.RPT"
(cd "$work/company" && "$KVL_BIN" report SUM >/dev/null) || { echo "kvelano report failed"; exit 1; }
cmp "$work/company/report.txt" "$work/from_screen.txt" || { echo "the screen's report.txt differs"; exit 1; }
exit 0
