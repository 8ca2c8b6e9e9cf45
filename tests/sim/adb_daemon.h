// The simulated adb server: a real TCP server on ANDROID_ADB_SERVER_PORT
// (else 5037) in a process of its own, started as adb's client starts the
// real one. It answers host:version, host:devices, host:track-devices,
// host-serial:SERIAL:features, host:kill, and host:transport:SERIAL
// followed by a shell service (shell protocol v2 or plain), from the
// simulator's state, each answer after the "adb_latency_ms" option.
#pragma once

namespace sim_adb {

// Starts the server unless one answers on the port; says so on standard
// error as adb does. Exits the process when no server can be reached.
void ensure_server();

#ifdef _WIN32
// The server itself, in the process ensure_server started ("fork-server").
[[noreturn]] void run_server(int port);
#endif

}  // namespace sim_adb
