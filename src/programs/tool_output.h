// What one finished tool run printed, and what its failure says.
#pragma once

#include "veltrane_error.h"

#include <QString>

namespace veltrane {

// adb's notices about starting its server ("* daemon not running; starting
// now at tcp:5037", "* daemon started successfully") precede the errors of
// whatever call started it; they are no part of them.
QString without_daemon_notices(const QString& errors);

struct ToolOutput {
    int exit_code = 0;
    QString file_name;  // of the tool, for messages
    QString output;
    QString errors;  // without adb's notices about starting its server
    QString serial;  // the device of an "adb -s SERIAL" call; empty otherwise
    // What a failure says: standard error when not empty, else standard
    // output, trimmed, its last 1200 characters; "Command failed: " and the
    // tool's file name when that is empty. For a device adb lists offline, a
    // sentence that it is still starting.
    VeltraneError failure() const;
};

}  // namespace veltrane
