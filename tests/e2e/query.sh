# The journal query from the command line on the sample company: the O-form lists October's
# operations, each as in the journal; a bad query is its E-line on stderr with exit 1.
"$KVL_BIN" demo "$work/company" >/dev/null || { echo "demo failed"; exit 1; }
out="$("$KVL_BIN" -C "$work/company" query 'MC=10 ALL O')" || { echo "query failed: $out"; exit 1; }
lines=$(printf '%s\n' "$out" | grep -c '^O MC=10 ')
journal=$("$KVL_BIN" -C "$work/company" journal 10 | tail -n +2 | wc -l)
[ "$lines" -gt 0 ] && [ "$lines" -eq "$journal" ] || { echo "O-form lines $lines, journal $journal"; exit 1; }
err="$("$KVL_BIN" -C "$work/company" query 'MC=13' 2>&1 >/dev/null)"; status=$?
[ $status -eq 1 ] || { echo "bad query: exit $status"; exit 1; }
case "$err" in E-30*) ;; *) echo "bad query: $err"; exit 1 ;; esac
