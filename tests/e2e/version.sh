# The binary starts in a real terminal and reports its version and its usage.
start_program --version
wait_for "[exit 0]" || exit 1
screen | grep -q '^kvelano [0-9]' || { echo "no version line"; screen; exit 1; }
stop_tmux
start_program --bogus
wait_for "[exit 2]" || exit 1
screen | grep -qF "Usage: kvelano" || { echo "no usage on a bad argument"; screen; exit 1; }
