// The floor under `veltrane-cli devices`: a minimal client on plain POSIX
// sockets that makes the same network requests as the command, every
// device side by side, with nothing else around them (no process start, no
// AVD list, no parsing beyond what finds the next request).
#pragma once

#include <string>

struct RawLook {
    int devices = 0;             // emulators adb listed online
    int answered = 0;            // of them, those whose console and guest answered
    int server_connections = 0;  // to adb's server, the list's included
    int console_sessions = 0;
};

// One host:devices on adb's server at `adb_port`, then for each online
// emulator at once, on a thread of its own: its console's "avd name" (with
// `token` when it asks for one), its features from adb's server when
// `features` says so, and one shell protocol v2 request running `command`.
RawLook raw_look(int adb_port, const std::string& token, bool features, const std::string& command);
