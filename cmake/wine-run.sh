#!/bin/sh
# Runs a Windows program under wine for CTest: wine64 PROGRAM ARGS...
# The program's output goes through a file, shown as it grows, and never
# straight to CTest's pipe: wine's own processes that the program happens to
# start (its server, services, the desktop) inherit that output and outlive
# the program, and CTest would wait for them until its time limit.
# A program that stays in its exit after its summary fails: a Windows
# program that hangs as it ends is a fault of ours (as was a thread-exit
# fault of the C++ runtime, which left the process waiting for a lock).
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
        if [ $summary_seconds -gt 10 ]; then
            kill -9 $program 2>/dev/null
            wait $shown
            echo "wine-run: the program had not ended 10 s after its summary: it hangs in its exit."
            exit 1
        fi
    fi
    sleep 1
done
wait $shown
wait $program
