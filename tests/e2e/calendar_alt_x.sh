# Alt-X pressed in the period calendar ends the program at once, and the day typed there is not
# taken: the state file written at the exit holds the period as it was. A day taken with Enter
# does change it, which shows that the state file records the period at all.
open_calendar() {
    wait_for "F10-меню" || exit 1
    keys F10
    wait_for "Опеpации         Alt-F2" || exit 1
    keys Down Down Down Down  # past the separator to January
    sleep 0.3
    keys F4
    wait_for "Enter-выбоp" || exit 1
    keys 1 5
    sleep 0.3
}
quit() {
    keys M-x
    wait_for "[exit 0]" || exit 1
}

start_program
wait_for "F10-меню" || exit 1
quit
cp "$work/KVL.KSV" "$work/untouched.ksv" || exit 1

start_program
open_calendar
quit
cmp -s "$work/KVL.KSV" "$work/untouched.ksv" || { echo "Alt-X in the calendar changed the period"; exit 1; }

start_program
open_calendar
keys Enter
sleep 0.3
keys Escape
sleep 0.3
quit
cmp -s "$work/KVL.KSV" "$work/untouched.ksv" && { echo "the state file does not show a new period start"; exit 1; }
exit 0
