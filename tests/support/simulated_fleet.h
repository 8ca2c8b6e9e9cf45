// The set-up most driver, window and CLI suites share: an isolated
// environment, a simulated SDK in it, and the driver's settings the suite
// asks for, put back as they were when the fixture ends.
#pragma once

#include "driver_settings.h"
#include "simulated_sdk.h"
#include "test_support.h"

#include <optional>

namespace test_support {

struct FleetSetup {
    // How long each simulated emulator takes to boot; unset keeps the simulator's own.
    std::optional<int> boot_delay_ms = std::nullopt;
    // The driver's settings while the fixture lives, such as a shorter
    // start-check delay; the rest keep the driver's defaults.
    veltrane::DriverSettings driver = {};
    // AVDs made at once, on the Play image.
    QStringList avds = {};
};

class SimulatedFleet {
public:
    explicit SimulatedFleet(const FleetSetup& setup = {});
    ~SimulatedFleet();  // puts the driver's settings back and ends the emulators
    SimulatedFleet(const SimulatedFleet&) = delete;
    SimulatedFleet& operator=(const SimulatedFleet&) = delete;

    const IsolatedEnvironment& env() const { return environment_; }
    const SimulatedSdk& sdk() const { return sdk_; }
    // Writes a settings file that names the simulated SDK, with `extra`
    // members after it (",\"open_count\": 5").
    void save_settings_naming_sdk(const QByteArray& extra = QByteArray()) const;

private:
    const veltrane::DriverSettings saved_driver_;
    IsolatedEnvironment environment_;
    SimulatedSdk sdk_;
};

}  // namespace test_support
