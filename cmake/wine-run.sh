#!/bin/sh
# Runs a Windows program under wine for CTest: wine64 PROGRAM ARGS...
# The program's output goes through a file, shown as it grows, and never
# straight to CTest's pipe: wine's own processes that the program happens to
# start (its server, services, the desktop) inherit that output and outlive
# the program, and CTest would wait for them until its time limit.
# Under wine a test suite's process now and then stays in its exit after it
# printed its summary (window suites nearly always: its main thread waits
# in libstdc++-6.dll's detach from the process); 3 s after the summary it is
# ended, and the summary gives the result. Everything a suite cleans up runs
# before its summary, so nothing of the test is lost.
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
"$@" </dev/null >"$log" 2>&1 &
program=$!
tail -n +1 -f --pid=$program "$log" &
shown=$!
summary_seconds=0
while kill -0 $program 2>/dev/null; do
    if grep -q -e '^\*\*\*\*\*\*\*\*\* Finished testing of' -e '^\[doctest\] Status:' "$log"; then
        summary_seconds=$((summary_seconds + 1))
        if [ $summary_seconds -gt 3 ]; then
            kill -9 $program 2>/dev/null
            wait $shown
            echo "wine-run: the program had not ended 3 s after its summary; it was ended."
            grep -q -e '^Totals: [0-9]* passed, 0 failed' -e '^\[doctest\] Status: SUCCESS' "$log"
            exit
        fi
    fi
    sleep 1
done
wait $shown
wait $program
