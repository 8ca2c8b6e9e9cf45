// Entry points of the simulated tools; each returns the exit code.
#pragma once

#include <QStringList>

namespace sim {

int emulator_main(const QString& program, const QStringList& arguments);
int engine_main(const QString& program, const QStringList& arguments);  // qemu-system-x86_64
int avdmanager_main(const QString& program, const QStringList& arguments);
int sdkmanager_main(const QStringList& arguments);
int helper_main(const QString& program, const QStringList& arguments);

// Writes text to standard output or error at once (logs are files).
void out(const QString& text);
void err(const QString& text);

}  // namespace sim
