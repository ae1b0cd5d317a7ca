# Alt with a Cyrillic letter is the letter: Alt-н (the code of Alt-X) keeps the program running,
# Alt-ы (the code of Alt-F4) selects Выход by its letter; Alt-ч, the X key of a Russian layout,
# ends the program.
start_program
wait_for "F10-меню" || exit 1
sleep 2.2  # past the start-up About box
keys M-н
sleep 0.5
keys M-ы
sleep 0.5
screen | grep -q "\[exit" && { echo "Alt with a letter ended the program"; screen; exit 1; }
keys F10
wait_for "Конец     Alt-X" || { echo "Alt-ы did not select Выход"; exit 1; }
keys Escape
sleep 0.3
keys M-ч
wait_for "[exit 0]" || exit 1
