# The program starts in a real terminal, shows Cyrillic in a frame, and Alt-X ends it with
# status 0 and the terminal restored.
start_program
wait_for "Квелано" || exit 1
screen | grep -qF "┌" || { echo "no frame"; screen; exit 1; }
screen | grep -qF "Бухгалтерия малого предприятия" || { echo "no Cyrillic text"; screen; exit 1; }
keys M-x
wait_for "[exit 0]" || exit 1
screen | grep -qE '(^| )icanon echo' || { echo "terminal not restored"; screen; exit 1; }
