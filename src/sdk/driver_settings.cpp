#include "driver_settings.h"

namespace veltrane {

DriverSettings& driver_settings() {
    static DriverSettings settings;
    return settings;
}

}  // namespace veltrane
