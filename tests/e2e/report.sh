# Forms and expressions from the command line on the sample company: a report with a loop, a
# field and a question answered with --answer; a question left unanswered; a run error located;
# and eval printing as the calculator shows.
"$KVL_BIN" demo "$work/company" >/dev/null || { echo "demo failed"; exit 1; }
cd "$work/company" || exit 1
printf '* Сумма\r\n?N Сколько раз\r\nS=0\r\nFOR I=1 TO N\r\nS=S+I\r\nENDFOR\r\nИтого ^^^^S^^^\r\n' | iconv -f UTF-8 -t CP866 > SUM.RPT
out="$("$KVL_BIN" report SUM --answer 4)"; status=$?
[ $status -eq 0 ] || { echo "report: exit $status"; exit 1; }
[ "$out" = "Итого   10.000" ] || { echo "report printed: [$out]"; exit 1; }
[ "$(iconv -f CP866 -t UTF-8 report.txt | tr -d '\r')" = "$out" ] || { echo "report.txt differs"; exit 1; }
err="$("$KVL_BIN" report SUM 2>&1 >/dev/null)"; status=$?
[ $status -eq 1 ] && [ "$err" = "Сколько раз" ] || { echo "unanswered: exit $status: [$err]"; exit 1; }
printf 'S=1\r\nS=S/0\r\n' > DIV.RPT
err="$("$KVL_BIN" report DIV 2>&1 >/dev/null)"; status=$?
[ $status -eq 1 ] || { echo "run error: exit $status"; exit 1; }
case "$err" in "DIV.RPT:2:"*": "*"Деление на 0") ;; *) echo "run error: [$err]"; exit 1 ;; esac
[ "$("$KVL_BIN" eval '(2+3)*4')" = "        20." ] || { echo "eval: $("$KVL_BIN" eval '(2+3)*4')"; exit 1; }
"$KVL_BIN" eval '2+' >/dev/null 2>&1 && { echo "eval of a broken expression succeeded"; exit 1; }
# The README's bar chart: a real PNG of 60 x 40 pixels.
sed -n '/^\* Bar chart/,/^MAKEPNG/p' "$(dirname "$KVL_BIN")/../../README.md" | sed 's/$/\r/' > CHART.RPT
"$KVL_BIN" report CHART >/dev/null || { echo "the README's chart does not run"; exit 1; }
# The PNG signature, then the IHDR chunk's width and height, big-endian.
[ "$(od -An -tx1 -N24 CHART.PNG | tr -d ' \n')" = "89504e470d0a1a0a0000000d494844520000003c00000028" ] ||
    { echo "CHART.PNG is no 60 x 40 PNG"; exit 1; }
exit 0
