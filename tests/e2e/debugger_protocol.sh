# The remote debugger end to end: bin/zarvo on the debugger fixture project,
# attached to the editor stand-in (tests/tools/editor_standin.py).
exec python3 "$2/debugger_sessions.py" "$1" "$2"
