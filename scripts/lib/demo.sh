# The demo's simulated fleet, for ./scripts/run and ./scripts/screenshot.
# A simulated fleet in a new temporary folder of its own: its SDK, AVDs,
# running emulators, settings and data. Sets DEMO_FOLDER and exports the
# environment that the window and veltrane-cli need to use it; writes that
# environment to $DEMO_FOLDER/demo-env for other terminals. Needs a build
# with the simulator in build/release.
start_demo() {
    DEMO_FOLDER=$(mktemp -d -t veltrane-demo-XXXXXX)
    export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
    export HOME="$DEMO_FOLDER/home" APPDATA="$DEMO_FOLDER/appdata" LOCALAPPDATA="$DEMO_FOLDER/local"
    export VELTRANE_SIM_STATE="$DEMO_FOLDER/state"
    # The simulated adb server on a port of its own, away from a real one on 5037;
    # it ends when the demo's folder goes.
    export ANDROID_ADB_SERVER_PORT=$((20000 + RANDOM % 10000))
    unset ANDROID_SDK_ROOT ANDROID_HOME ANDROID_USER_HOME ANDROID_AVD_HOME
    mkdir -p "$HOME"
    cat >"$DEMO_FOLDER/demo-env" <<ENV
# For veltrane-cli on the demo's simulated fleet: source this file in a shell of its own.
export HOME="$HOME" APPDATA="$APPDATA" LOCALAPPDATA="$LOCALAPPDATA" VELTRANE_SIM_STATE="$VELTRANE_SIM_STATE"
export ANDROID_ADB_SERVER_PORT="$ANDROID_ADB_SERVER_PORT"
unset ANDROID_SDK_ROOT ANDROID_HOME ANDROID_USER_HOME ANDROID_AVD_HOME
export PATH="$PWD/build/release/src/cli:\$PATH"
ENV
    build/release/tests/sim/android_sim demo "$DEMO_FOLDER"
    # Six more come up through veltrane-cli while the window opens, so that
    # Veltrane knows their processes: their CPU and memory show, and a kill
    # from outside makes them "Crashed". DEMO_STARTS is that job.
    build/release/src/cli/veltrane-cli start Lab_01 Lab_02 Lab_03 Lab_04 Lab_05 Lab_06 \
        >"$DEMO_FOLDER/demo-starts.log" 2>&1 &
    DEMO_STARTS=$!
}

# Emulators outlive the window by design; the demo's simulated ones end with
# the demo: every process started from its folder, the demo's own start job
# and any emulator it was launching at that moment among them, since each
# runs a program of the demo's SDK or has its folder on its command line.
end_demo() {
    kill "$DEMO_STARTS" 2>/dev/null || true
    wait "$DEMO_STARTS" 2>/dev/null || true
    for _ in 1 2 3 4 5; do
        pkill -KILL -f -- "$DEMO_FOLDER/" 2>/dev/null || break
        sleep 0.2
    done
    # An emulator that is ending may still write a file or two.
    rm -rf "$DEMO_FOLDER" 2>/dev/null || { sleep 1; rm -rf "$DEMO_FOLDER"; }
}
