// adb's transport protocol as a device speaks it over TCP, without
// authentication, for tests against the real adb server: messages of a
// 24-byte little-endian header (command, arg0, arg1, data length, data byte
// sum, command ^ 0xffffffff) and their data.
#pragma once

#include "adb_guest.h"

#include <functional>
#include <string>

namespace sim_adb {

// The guest's answer to one shell command line.
using ShellAnswers = std::function<Answer(const std::string& command)>;

// Serves the server's connection until it closes: its CNXN gets the device's
// with `banner`; each OPEN of "shell:COMMAND", or "shell,OPTIONS:COMMAND"
// (shell protocol v2 when "v2" is among them), gets OKAY, the answer in
// WRTEs (the next one only after the server's OKAY), and CLSE; any other
// service is refused with CLSE.
void serve_transport(int socket, const std::string& banner, const ShellAnswers& answers);

}  // namespace sim_adb
