# The built-in functions on the sample company: a report whose dialogs take the --answer values
# in the order they are asked, with account names, dates, words, the named values, the journal
# query into jf.tmp and RU starting a program without a shell; then RU in the real terminal,
# from the calculator, lending the screen to the program and painting it again afterwards.
"$KVL_BIN" demo "$work/company" >/dev/null || { echo "demo failed"; exit 1; }
cd "$work/company" || exit 1
printf '#!/bin/sh\nfor a in "$@"; do printf "[%%s]" "$a"; done > RU.TXT\n' > helper.sh
chmod +x helper.sh
cat <<'FORM' | sed 's/$/\r/' | iconv -f UTF-8 -t CP866 > FUNCS.RPT
* Функции
K=[IM 'Выбор', 'первый', 'второй', 'третий']
Y=[IY 'Дальше?']
S=[IS 'Имя', 'x', 10]
R=[IR 'Сумма', 0, 2]
A=[NA 51]
D=[DA 15, 1, 2006]
W=[WN 21, руб.]
Z=[SED 'e2e', S]
G=[GED 'e2e']
U=[RU 'helper.sh', 'a "b c" $(touch X) ;', 1]
J=[JF 'MC=10 ALL O']
N=[GED 'jf.N']
Выбор ^K Да ^Y Имя ^^^^^^^^^S Сумма ^^^^^^R^^
Счет ^^^^^^^^^^^^^^^^^^^^^^^^^^^^A
День ^^^^^D Сумма ^^^^^^^^^^^^^^^^^^^W
Запомнено ^^^^^^^^^G
RU ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^U
JF ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^J
FORM
out="$("$KVL_BIN" report FUNCS --answer 2 --answer да --answer Петров --answer 12.5)"; status=$?
[ $status -eq 0 ] || { echo "report: exit $status: $out"; exit 1; }
expect() { printf '%s\n' "$out" | grep -qF -- "$1" || { echo "missing [$1] in:"; printf '%s\n' "$out"; exit 1; }; }
expect "Выбор  2 Да  1 Имя Петров     Сумма     12.50"
expect "Счет 51 Расчетный счет"
expect "День  5,555 Сумма Двадцать один руб."
expect "Запомнено Петров"
expect "RU [a][b c][\$(touch][X)][;]"
[ ! -e X ] || { echo "RU went through a shell"; exit 1; }
first="$("$KVL_BIN" query 'MC=10 ALL O' | head -1 | cut -c1-77)"
expect "JF $first"
count="$("$KVL_BIN" query 'MC=10 ALL O' | wc -l)"
[ "$(iconv -f CP866 -t UTF-8 jf.tmp | tr -d '\r' | wc -l)" -eq "$count" ] || { echo "jf.tmp is not the query"; exit 1; }
# One answer short: the question left without one is the error.
err="$("$KVL_BIN" report FUNCS --answer 2 --answer да --answer Петров 2>&1 >/dev/null)"; status=$?
[ $status -eq 1 ] && [ "$err" = "Сумма" ] || { echo "unanswered: exit $status: [$err]"; exit 1; }

# In the terminal: the program gets the screen while it runs, and the screen comes back.
printf '#!/bin/sh\necho "CHILD SCREEN $1"\nsleep 1\necho "done $1" > RU.TXT\n' > show.sh
chmod +x show.sh
cd "$work" || exit 1
# TF: the tree of operation kinds in the named values, its root first, its count returned.
count=$("$KVL_BIN" -C company eval "[TF 1]") || { echo "TF failed"; exit 1; }
echo "$count" | awk '{ exit !($1 + 0 > 10) }' || { echo "TF gave $count"; exit 1; }
root=$("$KVL_BIN" -C company eval "[GED 'tf.1']") || { echo "GED tf.1 failed"; exit 1; }
[ "$root" = "Деpево видов опеpаций" ] || { echo "tf.1 is [$root]"; exit 1; }
start_program -C company
wait_for "F10-меню" || exit 1
keys F3
wait_for "Калькулятоp" || exit 1
keys "[RU 'show.sh', 'x', 0]" Enter
wait_for "CHILD SCREEN x" || exit 1
screen | grep -qF "Калькулятоp" && { echo "the screen was not handed over"; screen; exit 1; }
wait_for "Результат: 'done x'" || exit 1
screen | grep -qF "Квелано /vexlor-x64 beta" || { echo "the screen was not painted again"; screen; exit 1; }
keys Escape
sleep 0.3
keys M-x
wait_for "[exit 0]" || exit 1
screen | grep -qE '(^| )icanon echo' || { echo "terminal not restored"; screen; exit 1; }
exit 0
