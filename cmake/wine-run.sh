#!/bin/sh
# Runs a Windows program under wine for CTest: wine64 PROGRAM ARGS...
# The program's output goes through a file, shown as it grows, and never
# straight to CTest's pipe: wine's own processes that the program happens to
# start (its server, services, the desktop) inherit that output and outlive
# the program, and CTest would wait for them until its time limit.
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
"$@" </dev/null >"$log" 2>&1 &
program=$!
tail -n +1 -f --pid=$program "$log"
wait $program
