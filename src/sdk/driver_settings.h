// Process-wide settings of the driver, set before any job runs.
#pragma once

#include <chrono>

namespace veltrane {

struct DriverSettings {
    // How long a started emulator must survive before it counts as started.
    std::chrono::milliseconds launch_check_delay{3000};
};

DriverSettings& driver_settings();

}  // namespace veltrane
