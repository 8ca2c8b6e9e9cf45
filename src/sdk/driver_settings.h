// Process-wide settings of the driver, set before any job runs.
#pragma once

#include "resources.h"

#include <chrono>
#include <functional>
#include <optional>

namespace veltrane {

struct DriverSettings {
    // How long a started emulator must survive before it counts as started.
    std::chrono::milliseconds launch_check_delay{3000};
    // How many devices a refresh asks about at once; 1 asks one at a time.
    // Each request is a connection to adb's server or a console that mostly
    // waits, so a whole fleet of 64 at once costs little.
    int tool_concurrency = 64;
    // How long an emulator's console has to confirm a stop, in seconds.
    int stop_limit_seconds = 15;
    // How long an emulator's console has to answer a command that sets its
    // location or network, in seconds.
    int console_limit_seconds = 10;
    // The host's memory, asked before each start of an opening; tests put
    // a machine of their own here.
    std::function<std::optional<platform::MemoryStatus>()> memory_status = platform::memory_status;
};

DriverSettings& driver_settings();

}  // namespace veltrane
