# The balance from the command line on a generated year: `check` passes, `balance` prints one line
# per record, and hledger reading `postings --format ledger` finds the same end balance for every
# account and subaccount. Skips, saying why, without hledger or without the rules' generation.
gen="$(dirname "$KVL_BIN")/kvelano_gen_year"
[ -x "$gen" ] || { echo "no $gen"; exit 1; }
"$gen" "$work/year" 200 || { echo "generating the year failed"; exit 1; }
err="$("$KVL_BIN" -C "$work/year" check 2>&1)"; status=$?
case "$err" in
*"cannot be generated"*) echo "skipped: this build has no generation of postings ($err)"; exit 0 ;;
esac
[ $status -eq 0 ] && [ -z "$err" ] || { echo "check: exit $status: $err"; exit 1; }
"$KVL_BIN" -C "$work/year" balance >"$work/balance.tsv" || { echo "balance failed"; exit 1; }
head -1 "$work/balance.tsv" | grep -qx "$(printf 'level\tdesignation\tstart\tdebit\tcredit\tend\tname')" ||
    { echo "balance header: $(head -1 "$work/balance.tsv")"; exit 1; }
records=$("$KVL_BIN" -C "$work/year" accounts | tail -n +2 | wc -l)
lines=$(tail -n +2 "$work/balance.tsv" | wc -l)
[ "$records" -eq "$lines" ] || { echo "balance lines $lines, records $records"; exit 1; }
"$KVL_BIN" -C "$work/year" balance --period 1.13-31.12 >/dev/null 2>&1; status=$?
[ $status -eq 2 ] || { echo "a bad period: exit $status"; exit 1; }
"$KVL_BIN" -C "$work/year" postings --format tsv | head -1 |
    grep -qx "$(printf 'month\tday\tn\tdebit\tcredit\tamount\tkind')" || { echo "postings tsv header"; exit 1; }
if ! command -v hledger >/dev/null 2>&1; then
    echo "skipped the comparison with hledger: not installed (tools/ensure-deps installs it)"
    exit 0
fi
"$KVL_BIN" -C "$work/year" postings --format ledger >"$work/year.ledger" || { echo "postings failed"; exit 1; }
# hledger's balance of every account (depth 2, with its subaccounts) and every subaccount.
{
    hledger -f "$work/year.ledger" balance -N -E --flat --depth 2
    hledger -f "$work/year.ledger" balance -N -E --flat --depth 3
} | awk '$2 ~ /^Plan:/ { sub(/^Plan:/, "", $2); n = split($2, p, ":"); printf "%s\t%.2f\n", p[n], $1 }' |
    sort -u >"$work/hledger.txt"
awk -F'\t' 'NR > 1 && $1 > 0 { printf "%s\t%.2f\n", $2, $6 }' "$work/balance.tsv" | sort -u >"$work/kvelano.txt"
# Every record with a balance has the same in hledger, to the kopeck (the halves of a kopeck that a
# factor of 0.5 makes may round either way); records with nothing posted are not in the journal.
awk -F'\t' 'NR == FNR { h[$1] = $2; next }
    $2 + 0 != 0 || ($1 in h) { d = $2 - h[$1]; if (d < 0) d = -d; compared++
        if (!($1 in h) || d > 0.011) { print "differ: " $1 " kvelano " $2 " hledger " h[$1]; bad++ } }
    END { if (compared < 100) { print "only " compared " balances compared"; bad++ } exit bad > 0 }' \
    "$work/hledger.txt" "$work/kvelano.txt" || exit 1
