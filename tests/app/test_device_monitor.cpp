// The device monitor on its own, in a program without widgets: it follows
// the devices into its model from whole looks, adb's news and asked stops.
#include "checked_sdk.h"
#include "device_monitor.h"
#include "device_table_model.h"
#include "job_runner.h"
#include "settings.h"
#include "simulated_fleet.h"

#include <QSignalSpy>
#include <QTest>

using veltrane::DeviceState;

class TestDeviceMonitor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void follows_the_devices_without_widgets();

private:
    static std::optional<DeviceState> state_of(DeviceMonitor& monitor, const QString& name) {
        const auto device = monitor.model().device(name);
        return device ? std::optional(device->state) : std::nullopt;
    }
    std::unique_ptr<test_support::SimulatedFleet> fleet_;
};

void TestDeviceMonitor::init() {
    fleet_ = std::make_unique<test_support::SimulatedFleet>(
        test_support::FleetSetup{.boot_delay_ms = 0});
}

void TestDeviceMonitor::cleanup() { fleet_.reset(); }

void TestDeviceMonitor::follows_the_devices_without_widgets() {
    fleet_->sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.linger_ms", "1500"}});
    fleet_->sdk().add_avd("Lab_02");
    JobRunner jobs;
    veltrane::Settings settings;
    DeviceMonitor monitor(jobs, settings);
    QSignalSpy shown(&monitor, &DeviceMonitor::shown_all);
    monitor.set_sdk(fleet_->sdk().root());
    monitor.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 10000);
    QCOMPARE(shown[0][0].value<qsizetype>(), 2);
    QCOMPARE(monitor.model().names(), QStringList({"Lab_01", "Lab_02"}));

    // adb's news alone turns a row, without another whole look.
    const int port = fleet_->sdk().start_emulator("Lab_01");
    QVERIFY(port);
    QTRY_COMPARE_WITH_TIMEOUT(state_of(monitor, "Lab_01"), DeviceState::Running, 10000);

    // A stop asked reads Stopping at once, and Stopped once the process is gone.
    monitor.stop_asked("Lab_01");
    QCOMPARE(state_of(monitor, "Lab_01"), DeviceState::Stopping);
    checked_sdk(fleet_->sdk().root()).stop(QStringLiteral("emulator-%1").arg(port));
    QTRY_COMPARE_WITH_TIMEOUT(state_of(monitor, "Lab_01"), DeviceState::Stopped, 10000);
    QVERIFY(fleet_->sdk().running().isEmpty());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(state_of(monitor, "Lab_02"), DeviceState::Stopped);
    QTRY_VERIFY(!jobs.busy() && !jobs.rows_running());
}

QTEST_GUILESS_MAIN(TestDeviceMonitor)
#include "test_device_monitor.moc"
