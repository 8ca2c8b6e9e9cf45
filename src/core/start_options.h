// How an AVD starts, kept per AVD in the settings file.
#pragma once

#include "place.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace veltrane {

struct StartOptions {
    bool headless = false;       // -no-window
    QString gpu;                 // -gpu MODE; empty: the emulator's own choice
    bool boot_animation = true;  // false: -no-boot-anim
    // Whether it is started again after it exits unexpectedly; nothing
    // follows the setting for every device.
    std::optional<bool> restart;
    // Kept under its own key beside these; -timezone, -netspeed and -netdelay
    // at the start, the location through the console once it answers.
    Place place;
    bool operator==(const StartOptions&) const = default;
};

// The GPU modes offered: auto, host, swiftshader_indirect, software.
const QStringList& gpu_modes();
// The mode, or VeltraneError naming the modes there are.
QString validate_gpu_mode(const QString& mode);

}  // namespace veltrane
