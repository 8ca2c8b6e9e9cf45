#include "simulated_fleet.h"

namespace test_support {

SimulatedFleet::SimulatedFleet(const FleetSetup& setup) : saved_driver_(veltrane::driver_settings()), sdk_(environment_) {
    if (setup.boot_delay_ms) sdk_.set_option(QStringLiteral("boot_delay_ms"), QString::number(*setup.boot_delay_ms));
    for (const QString& name : setup.avds) sdk_.add_avd(name);
    veltrane::driver_settings() = setup.driver;
}

SimulatedFleet::~SimulatedFleet() { veltrane::driver_settings() = saved_driver_; }

void SimulatedFleet::save_settings_naming_sdk(const QByteArray& extra) const {
    write_file(environment_.path(QStringLiteral("appdata/Veltrane/settings.json")),
               "{\"sdk\": \"" + sdk_.root().toUtf8() + "\"" + extra + "}");
}

}  // namespace test_support
