# Shared by the scripts, each file by job: packages.sh installs what a
# script needs, windows.sh prepares the Windows builds' dependencies,
# demo.sh lays out and ends the demo's simulated fleet.
source "$(dirname "${BASH_SOURCE[0]}")/lib/packages.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/windows.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/demo.sh"

# One line on standard error with the seconds a step of a script took, for
# keeping the whole test run within its time.
timed() {
    local step=$1 started=$SECONDS
    shift
    "$@"
    echo "Time: $step took $((SECONDS - started)) s." >&2
}

