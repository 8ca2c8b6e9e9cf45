// The device monitor on its own, in a program without widgets: it follows
// the devices into its model from whole looks, adb's news and asked stops.
#include "base/checked_sdk.h"
#include "base/job_runner.h"
#include "devices/device_monitor.h"
#include "devices/device_table_model.h"
#include "emulator_console.h"
#include "fleet_test.h"
#include "settings.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using veltrane::DeviceState;

class TestDeviceMonitor : public test_support::FleetTest {
    Q_OBJECT
public:
    TestDeviceMonitor() : FleetTest({.boot_delay_ms = 0}) {}

private slots:
    void follows_the_devices_without_widgets();
    void asks_each_serial_once_until_it_changes_hands();

private:
    // How many lines of the simulated SDK's log of requests hold `text`.
    int logged(const QString& log, const QString& text) const {
        QFile file(fleet().sdk().state() + "/" + log);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count(text.toUtf8())) : 0;
    }
    static std::optional<DeviceState> state_of(DeviceMonitor& monitor, const QString& name) {
        const auto device = monitor.model().device(name);
        return device ? std::optional(device->state) : std::nullopt;
    }
};

void TestDeviceMonitor::follows_the_devices_without_widgets() {
    fleet().sdk().add_avd("Lab_01", sim::PLAY_IMAGE, {{"sim.linger_ms", "1500"}});
    fleet().sdk().add_avd("Lab_02");
    JobRunner jobs;
    veltrane::Settings settings;
    DeviceMonitor monitor(jobs, settings);
    QSignalSpy shown(&monitor, &DeviceMonitor::shown_all);
    monitor.set_sdk(fleet().sdk().root());
    monitor.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 10000);
    QCOMPARE(shown[0][0].value<qsizetype>(), 2);
    QCOMPARE(monitor.model().names(), QStringList({"Lab_01", "Lab_02"}));

    // adb's news alone turns a row, without another whole look.
    const int port = fleet().sdk().start_emulator("Lab_01");
    QVERIFY(port);
    QTRY_COMPARE_WITH_TIMEOUT(state_of(monitor, "Lab_01"), DeviceState::Running, 10000);

    // A stop asked reads Stopping at once, and Stopped once the process is gone.
    monitor.stop_asked("Lab_01");
    QCOMPARE(state_of(monitor, "Lab_01"), DeviceState::Stopping);
    checked_sdk(fleet().sdk().root()).stop(QStringLiteral("emulator-%1").arg(port));
    QTRY_COMPARE_WITH_TIMEOUT(state_of(monitor, "Lab_01"), DeviceState::Stopped, 10000);
    QVERIFY(fleet().sdk().running().isEmpty());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(state_of(monitor, "Lab_02"), DeviceState::Stopped);
    QTRY_VERIFY(!jobs.busy() && !jobs.rows_running());
}

// The AVD name and the protocol of a serial are asked once, not at every
// refresh; a serial that adb's news shows going, coming or changing state
// is asked again, as when another emulator took its port between two looks.
void TestDeviceMonitor::asks_each_serial_once_until_it_changes_hands() {
    fleet().sdk().add_avd("Lab_01");
    fleet().sdk().add_avd("Lab_02");
    fleet().sdk().set_option("log_requests", "true");
    const int port = fleet().sdk().start_emulator("Lab_01");
    QVERIFY(port);
    const QString serial = QStringLiteral("emulator-%1").arg(port);
    const auto caches = std::make_shared<veltrane::SdkCaches>();
    // A look of the window's caches, before the monitor follows adb's list.
    QCOMPARE(checked_sdk(fleet().sdk().root(), caches).connected().value("Lab_01"), serial);
    veltrane::emulator_console::kill(port, 8);
    QTRY_VERIFY_WITH_TIMEOUT(!fleet().sdk().running().contains("Lab_01"), 10000);
    QCOMPARE(fleet().sdk().start_emulator("Lab_02", port), port);
    const QString adb = checked_sdk(fleet().sdk().root()).adb;
    QTRY_VERIFY_WITH_TIMEOUT(veltrane::run_program(adb, {"devices"}, 15).output.contains(serial + "\tdevice"), 10000);
    const auto names_asked = [&] { return logged("console_requests.log", serial + " avd name"); };
    const auto features_asked = [&] { return logged("server_requests.log", "host-serial:" + serial + ":features"); };
    const int names_before = names_asked(), features_before = features_asked();

    JobRunner jobs;
    veltrane::Settings settings;
    DeviceMonitor monitor(jobs, settings, caches);
    QSignalSpy shown(&monitor, &DeviceMonitor::shown_all);
    monitor.set_sdk(fleet().sdk().root());
    QTRY_COMPARE_WITH_TIMEOUT(state_of(monitor, "Lab_02"), DeviceState::Running, 10000);
    QCOMPARE(monitor.model().device("Lab_02")->serial, serial);
    QVERIFY(state_of(monitor, "Lab_01") != DeviceState::Running);
    QTRY_VERIFY(!jobs.busy() && !jobs.rows_running());
    QCOMPARE(names_asked(), names_before + 1);
    QCOMPARE(features_asked(), features_before + 1);

    // Two whole refreshes later, each measured the guest again, and nobody
    // asked its name or protocol again.
    const int transports = logged("server_requests.log", "host:transport:" + serial);
    for (int refresh = 1; refresh <= 2; ++refresh) {
        monitor.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), refresh, 10000);
    }
    QCOMPARE(state_of(monitor, "Lab_02"), DeviceState::Running);
    QCOMPARE(state_of(monitor, "Lab_01"), DeviceState::Stopped);
    QCOMPARE(logged("server_requests.log", "host:transport:" + serial), transports + 2);
    QCOMPARE(names_asked(), names_before + 1);
    QCOMPARE(features_asked(), features_before + 1);
    QTRY_VERIFY(!jobs.busy() && !jobs.rows_running());
}

QTEST_GUILESS_MAIN(TestDeviceMonitor)
#include "test_device_monitor.moc"
