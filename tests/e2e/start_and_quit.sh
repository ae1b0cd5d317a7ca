# The program starts in a real terminal with its menu bar, opens the Документы menu in a frame,
# and Alt-X ends it with status 0 and the terminal restored.
start_program
wait_for "Квелано /vexlor-x64 beta" || exit 1
wait_for "F10-меню" || exit 1
keys F10
wait_for "Опеpации         Alt-F2" || exit 1
screen | grep -qF "┌" || { echo "no frame"; screen; exit 1; }
screen | grep -qF "г.─" || { echo "no year line"; screen; exit 1; }
keys Escape
sleep 0.3
keys M-x
wait_for "[exit 0]" || exit 1
screen | grep -qE '(^| )icanon echo' || { echo "terminal not restored"; screen; exit 1; }
