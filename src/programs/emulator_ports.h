// The console port pairs the driver hands out, and what an adb server must
// scan to find every emulator on them.
#pragma once

namespace veltrane {

// Console ports are the even numbers from here, each paired with the next
// odd port for adb; the limit is excluded: 64 pairs, 5554 to 5680.
constexpr int kFirstConsolePort = 5554;
constexpr int kConsolePortLimit = 5682;

// An adb server scans for emulators once, when it starts, on the odd ports
// from 5555 up to ADB_LOCAL_TRANSPORT_MAX_PORT (5585 when unset). Emulators
// announce themselves only to a server already running at their launch, so
// after a server restart those above the ceiling would be lost for good.
constexpr int kAdbTransportMaxPort = kConsolePortLimit + 1;
// adb ignores a ceiling it cannot read as a port number.
constexpr int kLargestPort = 65535;

}  // namespace veltrane
