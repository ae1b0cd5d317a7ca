#!/bin/bash
# The balance functions in a real report, side by side in one run on a generated year (12 x 20,000
# operations, a chart of about 1,000 records): `kvelano report` of a form that reads [EA #, M] and
# [OD #, M, M] for every subaccount in each of the 12 months (12,000 calls of each kind), beside the
# same report with the calls taken out and beside the balance build alone (`kvelano balance`).
# Usage: bench/builtins_report_bench.sh [build/default] [OPERATIONS_PER_MONTH]
set -eu
. "$(dirname "$0")/generated_year.sh"
groups="41 10 60 62 70 71 76 58 66 67"
form() {  # $1: the expression added up for each subaccount and month; $2: passes over the year
    printf 'S=0\r\nN=0\r\nFOR R=1 TO %s\r\nFOR M=1 TO 12\r\n' "$2"
    for g in $groups; do printf '# %s\r\nS=S+%s\r\nN=N+1\r\n#\r\n' "$g" "$1"; done
    printf 'ENDFOR\r\nENDFOR\r\n^^^^^^^^^^^^^^^^^^^^S^^ ^^^^^^^^^N\r\n'
}
# The report itself, and 50 passes of it for a time per call above the clock's resolution.
form '[EA #, M]+[OD #, M, M]' 1 >CALLS.RPT
form '[EA #, M]+[OD #, M, M]' 50 >CALLS50.RPT
form 'M+M' 50 >NOCALLS50.RPT
visits=$("$kvl" report CALLS | awk 'END { gsub(",", "", $2); print $2 }')
[ "$visits" -eq 12000 ] || { echo "the report visited $visits subaccount-months, not 12,000"; exit 1; }
t_build=$(best "$kvl" balance)
t_calls=$(best "$kvl" report CALLS)
t_calls50=$(best "$kvl" report CALLS50)
t_plain50=$(best "$kvl" report NOCALLS50)
echo "operations:                  $((per_month * 12)), records: $("$kvl" accounts | tail -n +2 | wc -l)"
echo "subaccount-months visited:   ${visits} (one [EA] and one [OD] call each)"
echo "balance build alone:         ${t_build} s"
echo "the report (build included):  ${t_calls} s"
echo "50 passes with / without the calls: ${t_calls50} s / ${t_plain50} s"
awk -v c="$t_calls50" -v p="$t_plain50" -v n="$visits" -v r="$t_calls" -v b="$t_build" 'BEGIN {
    printf "per call:                    %.0f ns\n", (c - p) / (2 * n * 50) * 1e9
    printf "report beside the build:     %.2f times the build alone\n", r / b }'
