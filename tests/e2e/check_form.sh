# Forms from the command line: a good form compiles silently, a broken line is FILE:LINE:COLUMN on
# stderr with exit 1, and an enciphered copy compiles to the same instructions.
"$KVL_BIN" demo "$work/company" >/dev/null || { echo "demo failed"; exit 1; }
cd "$work/company" || exit 1
printf 'S=0\r\nFOR I=1 TO 3\r\nS=S+I\r\nENDFOR\r\n' > SUM.RPT
printf 'S=0\r\nS=1+\r\n' > BAD.RPT
out="$("$KVL_BIN" check-form SUM 2>&1)"; status=$?
[ $status -eq 0 ] && [ -z "$out" ] || { echo "good form: exit $status: $out"; exit 1; }
err="$("$KVL_BIN" check-form BAD 2>&1 >/dev/null)"; status=$?
[ $status -eq 1 ] || { echo "bad form: exit $status"; exit 1; }
case "$err" in BAD.RPT:2:*:\ *) ;; *) echo "bad form: $err"; exit 1 ;; esac
"$KVL_BIN" encipher SUM.RPT HIDDEN.RPT || { echo "encipher failed"; exit 1; }
grep -q 'ENDFOR' HIDDEN.RPT && { echo "the enciphered form shows its text"; exit 1; }
[ "$("$KVL_BIN" check-form SUM --dump)" = "$("$KVL_BIN" check-form HIDDEN --dump)" ] ||
    { echo "the enciphered form compiles differently"; exit 1; }
