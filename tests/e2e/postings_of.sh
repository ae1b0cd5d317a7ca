# The postings of single operations of the sample company from the command line: a plain posting,
# a question's answer and an expression, a subaccount chosen at entry; bad arguments exit 2 and
# an operation that is not there exits 1 with its message on stderr.
"$KVL_BIN" demo "$work/company" >/dev/null || { echo "demo failed"; exit 1; }
tab=$(printf '\t')
out="$("$KVL_BIN" -C "$work/company" postings-of 10 1)" || { echo "postings-of 10 1 failed: $out"; exit 1; }
expected="debit${tab}credit${tab}amount${tab}text
50${tab}51${tab}100000.00${tab}"
[ "$out" = "$expected" ] || { echo "operation 1: $out"; exit 1; }
out="$("$KVL_BIN" -C "$work/company" postings-of 10 8)" || { echo "postings-of 10 8 failed: $out"; exit 1; }
expected="debit${tab}credit${tab}amount${tab}text
6201${tab}90${tab}432000.00${tab}
90${tab}6801${tab}72000.00${tab}(\$/6)
90${tab}4101${tab}240000.00${tab}(C)"
[ "$out" = "$expected" ] || { echo "operation 8: $out"; exit 1; }
out="$("$KVL_BIN" -C "$work/company" postings-of 10 6)" || { echo "postings-of 10 6 failed: $out"; exit 1; }
printf '%s\n' "$out" | grep -q "^4101${tab}6001${tab}576000.00${tab}\$" || { echo "operation 6: $out"; exit 1; }
"$KVL_BIN" -C "$work/company" postings-of 13 1 >/dev/null 2>&1; status=$?
[ $status -eq 2 ] || { echo "month 13: exit $status"; exit 1; }
"$KVL_BIN" -C "$work/company" postings-of 10 >/dev/null 2>&1; status=$?
[ $status -eq 2 ] || { echo "no number: exit $status"; exit 1; }
err="$("$KVL_BIN" -C "$work/company" postings-of 10 999 2>&1 >/dev/null)"; status=$?
[ $status -eq 1 ] && [ -n "$err" ] || { echo "operation 999: exit $status: $err"; exit 1; }
"$KVL_BIN" postings-of --help | grep -q 'postings-of MM N' || { echo "no help"; exit 1; }
# A cycle over the staff with coefficient expressions that read the subaccounts' parameters
# through $D and $K of each posting.
out="$("$KVL_BIN" -C "$work/company" postings-of 10 17)" || { echo "postings-of 10 17 failed: $out"; exit 1; }
printf '%s\n' "$out" | grep -q "^7001${tab}6802${tab}5850.00${tab}" || { echo "operation 17: $out"; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" -eq 7 ] || { echo "operation 17 lines: $out"; exit 1; }
