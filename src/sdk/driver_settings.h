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
    // How many tool processes a refresh runs at once; 1 runs them one at a
    // time. adb's server serialises part of the work, and each call is
    // mostly waiting, so a bound well above the core count pays.
    int tool_concurrency = 16;
    // The host's memory, asked before each start of an opening; tests put
    // a machine of their own here.
    std::function<std::optional<platform::MemoryStatus>()> memory_status = platform::memory_status;
};

DriverSettings& driver_settings();

}  // namespace veltrane
