// The refresh as it ran before the driver spoke adb's protocol: one tool
// process per query ("adb devices", "adb -s SERIAL emu avd name", the getprop
// fallbacks, and three "adb shell" calls per online guest), kept here only
// to measure the two designs side by side.
#pragma once

#include <QString>

// One refresh of every AVD of the SDK, `bound` processes at a time;
// returns how many devices came out Running.
int process_refresh(const QString& sdk_root, int bound);
