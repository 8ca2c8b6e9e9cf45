// The console of a running emulator, on its console port: what "adb emu"
// did, without a process.
#pragma once

#include <QString>

#include <optional>

namespace veltrane::emulator_console {

// The console port of an "emulator-PORT" serial; nothing for other serials.
std::optional<int> port_of(const QString& serial);

// The AVD the console names; empty when it has no name to give or wants a
// token the user's file does not hold. Raises VeltraneError when the console
// cannot be reached or does not answer in time.
QString avd_name(int port, int time_limit);

// Asks the emulator to exit; raises VeltraneError when it cannot be asked.
void kill(int port, int time_limit);

// Sends a command the console answers with "OK"; a "KO: …" answer raises
// VeltraneError with its reason as the sentence, as does a console that
// cannot be reached or does not answer in time.
void command(int port, const QString& text, int time_limit);

// ~/.emulator_console_auth_token (the home as QDir::homePath() finds it),
// which the emulator creates.
QString token_file();
// Its token; raises VeltraneError when the file is missing, unreadable or blank.
QString user_token();

}  // namespace veltrane::emulator_console
