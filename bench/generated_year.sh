# Sourced by the benchmarks that run on a generated year, with their arguments
# [build/default] [OPERATIONS_PER_MONTH]: sets build, per_month, kvl and work (removed at exit),
# lays out the year in $work/year and enters it, and gives best, the best of seven wall-clock
# seconds of a command (to the tenth of a millisecond).
build="$(realpath "${1:-build/default}")"
per_month="${2:-20000}"
kvl="$build/kvelano"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/kvelano_gen_year" "$work/year" "$per_month"
cd "$work/year"
best() {
    local best=999999 t start end
    for _ in 1 2 3 4 5 6 7; do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
        best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (a < b ? a : b) }')
    done
    echo "$best"
}
