#!/bin/bash
# The balance benchmark, side by side in one run on a generated year of 12 x 20,000 operations:
# `kvelano balance` beside `ledger balance` on the same postings (exported by `kvelano postings
# --format ledger`) and beside reading the month files with cat; the peak memory of the build;
# the build after one new operation in December against the whole year (in-process, from
# kvelano_bench): entered into the loaded month, and appended to the file behind the program's
# back (its earlier operations are then read and checked).
# Usage: bench/balance_bench.sh [build/default] [OPERATIONS_PER_MONTH]
set -eu
. "$(dirname "$0")/generated_year.sh"
cat ./*.KOM >/dev/null  # the files in the page cache for every reader alike
"$kvl" postings --format ledger >"$work/year.ledger"
t_cat=$(best sh -c 'cat ./*.KOM')
t_kvl=$(best "$kvl" balance)
/usr/bin/time -f '%M' -o "$work/time" "$kvl" balance >/dev/null
rss=$(tail -1 "$work/time")
echo "operations:            $((per_month * 12)) ($(ls ./*.KOM | wc -l) month files, $(du -cb ./*.KOM | tail -1 | cut -f1) bytes)"
echo "records:               $("$kvl" accounts | tail -n +2 | wc -l)"
echo "postings:              $(grep -c '^20' "$work/year.ledger")"
echo "cat of the month files: ${t_cat} s"
echo "kvelano balance:        ${t_kvl} s (peak RSS ${rss} KB)"
if command -v ledger >/dev/null 2>&1; then
    t_ledger=$(best ledger -f "$work/year.ledger" balance)
    echo "ledger balance:         ${t_ledger} s"
    awk -v l="$t_ledger" -v k="$t_kvl" 'BEGIN { printf "kvelano vs ledger:      %.1f times faster\n", l / k }'
else
    echo "ledger balance:         not installed (tools/ensure-deps installs it)"
fi
awk -v c="$t_cat" -v k="$t_kvl" 'BEGIN { if (c > 0) printf "kvelano vs cat:         %.1f times the read\n", k / c }'
KVL_BALANCE_YEAR="$work/year" "$build/kvelano_bench" --benchmark_filter='^balance' 2>/dev/null |
    awk '/^balance/ { print; t[$1] = $2 } END {
        if (t["balanceYear"] > 0) {
            printf "December after one operation entered into the loaded month: %.2f%% of the whole year\n",
                100 * t["balanceAfterOneDecemberEntry"] / t["balanceYear"]
            printf "December after one operation appended to its file: %.2f%% of the whole year\n",
                100 * t["balanceAfterOneDecemberOperation"] / t["balanceYear"] } }'
