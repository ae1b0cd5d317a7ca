# `make run` lays out the sample company, starts the program on it, the Документы menu shows the
# operation counts of its months, and Alt-X asks nothing when nothing changed.
start_make_run
wait_for "F10-меню" 120 || { cat "$work/make.err"; exit 1; }
[ -f "$work/company/ACNT.KCH" ] || { echo "no sample company laid out"; exit 1; }
keys F10
wait_for "г.─" || exit 1
counted=$(screen | grep -cE '│ *[0-9]+[ ■][│▒]')
[ "$counted" -ge 3 ] || { echo "expected three months with operations, saw $counted"; screen; exit 1; }
keys Escape
sleep 0.3
keys M-x
wait_for "[exit 0]" || { screen; exit 1; }
screen | grep -qE '(^| )icanon echo' || { echo "terminal not restored"; screen; exit 1; }
# A second run keeps the user's folder: nothing is laid out again over it.
touch "$work/company/KEEP"
stop_tmux
start_make_run
wait_for "F10-меню" 120 || exit 1
[ -f "$work/company/KEEP" ] || { echo "the company folder was replaced"; exit 1; }
