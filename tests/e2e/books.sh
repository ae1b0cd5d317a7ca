# The books from outside: demo is quick and never leaves a part of a company, a huge amount is
# printed whole, a FIFO in place of a book is refused at once, and stale save temporaries go.
cd "$work"

# demo spends no time in status-line pauses (it used to spend 0.4 s of its 0.42 s in one).
start=$(date +%s%N)
"$KVL_BIN" demo co >/dev/null || { echo "demo failed"; exit 1; }
ms=$((($(date +%s%N) - start) / 1000000))
[ "$ms" -lt 300 ] || { echo "demo took $ms ms"; exit 1; }
books() { [ -f "$1/ACNT.KCH" ] && [ -f "$1/CAS.RUL" ] && [ -f "$1/KVL.OPT" ] && [ -f "$1/KVL.LBL" ] &&
    [ "$(find "$1" -name '*.KOM' | wc -l)" -eq 3 ]; }
books co || { echo "demo wrote no whole company"; ls -a co; exit 1; }

# Killed at any moment, demo leaves the whole company or none, and a second run completes it.
for i in $(seq 1 25); do
    { timeout -s KILL "0.00$((RANDOM % 10))" "$KVL_BIN" demo "k$i" >/dev/null 2>&1; } 2>/dev/null
    if [ -e "k$i" ] && ! books "k$i"; then echo "a part of a company after a kill:"; ls -a "k$i"; exit 1; fi
    [ -e "k$i" ] || "$KVL_BIN" demo "k$i" >/dev/null || { echo "demo after a kill failed"; exit 1; }
    books "k$i" || { echo "no whole company in k$i"; exit 1; }
done
# The next demo sweeps the staging folders the kills left, once their processes are reaped.
for try in 1 2 3 4 5; do
    rm -rf last
    "$KVL_BIN" demo last >/dev/null || exit 1
    left=$(find . -maxdepth 1 -name '.kvl*')
    [ -z "$left" ] && break
    sleep 0.5
done
[ -z "$left" ] || { echo "staging folders left: $left"; exit 1; }

# One flipped bit of a stored balance gives 2.4e160: printed whole (for the record and the totals
# above it), and every line keeps its 15 fields.
record=1
while [ "$(od -An -t d4 -j $((record * 1565 + 24)) -N4 co/ACNT.KCH | tr -d ' ')" != 0 ]; do
    record=$((record + 1))
done
printf '\x84\x62\x86\xc6\x31\x50\x3b\x61' | dd of=co/ACNT.KCH bs=1 seek=$((record * 1565 + 15)) conv=notrunc 2>/dev/null
huge=24000000000000001405381206008034329916934833074593563383716483975237688610474418592173505551879528934081663153846010348395772730919153631034033188476365997867008.00
out="$("$KVL_BIN" -C co accounts)" || { echo "accounts view failed"; exit 1; }
echo "$out" | awk -F'\t' -v huge="$huge" 'NF != 15 { bad = 1 } $4 == huge { found++ }
    END { exit !(found >= 1 && !bad) }' || { echo "huge amount not printed whole:"; echo "$out" | head -20; exit 1; }

# A FIFO in place of a book is the program's message at once, in the batch views and at start-up.
mkdir fifo
cp co/* fifo/
month=$(cd fifo && ls *.KOM | head -1)
for book in ACNT.KCH:accounts CAS.RUL:rules "$month":journal; do
    file=${book%%:*} view=${book##*:}
    rm "fifo/$file" && mkfifo "fifo/$file"
    msg="$(timeout 5 "$KVL_BIN" -C fifo "$view" 2>&1 >/dev/null)"; status=$?
    [ $status -eq 1 ] || { echo "$view with a FIFO $file: exit $status"; exit 1; }
    [ -n "$msg" ] || { echo "$view with a FIFO $file: no message"; exit 1; }
    rm "fifo/$file" && cp "co/$file" fifo/
done
rm fifo/ACNT.KCH && mkfifo fifo/ACNT.KCH
start_program -C fifo
wait_for "Ошибка чтения файла ACNT.KCH" 15 || exit 1
stop_tmux

# A save killed mid-way left its temporary: the next opening of the books removes it, and only it.
true &
dead=$!
wait $dead
: >"co/.kvl$dead-0.tmp"
: >"co/.kvl$$-0.tmp"  # this shell is alive
: >"co/.kvl$dead-x.tmp"
"$KVL_BIN" -C co rules >/dev/null || { echo "rules view failed"; exit 1; }
[ ! -e "co/.kvl$dead-0.tmp" ] || { echo "a stale temporary stayed"; exit 1; }
[ -e "co/.kvl$$-0.tmp" ] && [ -e "co/.kvl$dead-x.tmp" ] || { echo "a temporary not ours went"; exit 1; }
