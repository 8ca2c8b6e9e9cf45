// The real window with a fleet of simulated emulators running (started
// outside it), at 50 ms per adb request:
//   window_bench N   the time from a Stop click to the row's "Stopped",
//                    from an outside start to the row's "Running", the
//                    longest stall of the window's thread around 10 whole
//                    refreshes (the largest gap between two events of a 5 ms
//                    timer) against its target, a whole refresh's
//                    time, and how long the window takes to go while a
//                    whole refresh runs (its jobs are waited for up to
//                    JobRunner::EXIT_WAIT_MS, then left to end with the process)
#include "base/job_runner.h"
#include "simulated_sdk.h"
#include "window/device_page.h"
#include "window/main_window.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kState = 1;

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = app.arguments().value(1).toInt();
    if (count < 2) {
        std::fputs("usage: window_bench N (N >= 2)\n", stderr);
        return 2;
    }
    test_support::IsolatedEnvironment environment;
    test_support::SimulatedSdk sdk(environment);
    sdk.set_option("boot_delay_ms", "0");
    const QString outsider = QStringLiteral("Lab_%1").arg(count + 1, 2, 10, QLatin1Char('0'));
    int port = 5554;
    for (int i = 1; i <= count + 1; ++i) {
        const QString name = QStringLiteral("Lab_%1").arg(i, 2, 10, QLatin1Char('0'));
        sdk.add_avd(name);
        if (name != outsider) port = sdk.start_emulator(name, port) + 2;
    }
    test_support::write_file(environment.path("appdata/Veltrane/settings.json"), "{\"sdk\": \"" + sdk.root().toUtf8() + "\"}");
    sdk.set_option("adb_latency_ms", "50");

    auto owned_window = std::make_unique<MainWindow>(true);
    MainWindow& window = *owned_window;
    window.show();
    auto* table = window.findChild<QTableView*>(QStringLiteral("device_table"));
    auto* page = window.findChild<DevicePage*>(QStringLiteral("device_page"));
    window.findChild<QPushButton*>(QStringLiteral("load_sdk_button"))->click();
    const auto state_of = [&](const QString& name) {
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (table->model()->index(row, 0).data().toString() == name)
                return table->model()->index(row, kState).data().toString();
        return QString();
    };
    const auto wait_for = [&](const std::function<bool()>& done, int timeout_ms = 60000) {
        return QTest::qWaitFor(done, timeout_ms);
    };
    if (!wait_for([&] { return !window.jobs().busy() && state_of("Lab_01") == "Running"; })) return 1;

    // The longest gap between two events of a 5 ms timer while whole
    // refreshes run and show.
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    constexpr int kRefreshes = 10;
    double refresh_ms = 0;
    gap.start();
    ticker.start(5);
    for (int round = 0; round < kRefreshes; ++round) {
        QElapsedTimer refresh_clock;
        refresh_clock.start();
        page->refresh();
        wait_for([&] { return !window.jobs().busy(); });
        refresh_ms = std::max(refresh_ms, double(refresh_clock.nsecsElapsed()) / 1e6);
        QTest::qWait(100);
    }
    ticker.stop();
    const double stall_ms = double(longest);

    // A Stop click to "Stopped".
    const QString stopped = "Lab_01";
    for (int row = 0; row < table->model()->rowCount(); ++row)
        if (table->model()->index(row, 0).data().toString() == stopped) table->selectRow(row);
    QElapsedTimer clock;
    clock.start();
    window.findChild<QAbstractButton*>(QStringLiteral("stop_button"))->click();
    const bool stop_seen = wait_for([&] { return state_of(stopped) == "Stopped"; });
    const double stop_ms = double(clock.nsecsElapsed()) / 1e6;

    // An outside start to its row.
    wait_for([&] { return !window.jobs().busy(); });
    clock.restart();
    // On the first free console port: with 64 running, the stopped one's.
    const bool start_seen = sdk.start_emulator(outsider) > 0 && wait_for([&] { return state_of(outsider) == "Running"; });
    const double start_ms = double(clock.nsecsElapsed()) / 1e6;

    // The window's end while a whole refresh runs.
    wait_for([&] { return !window.jobs().busy(); });
    page->refresh();
    clock.restart();
    owned_window.reset();
    const double close_ms = double(clock.nsecsElapsed()) / 1e6;

    std::printf("window with %d running, 50 ms per adb request\n", count);
    std::printf("  Stop click -> \"Stopped\"           %8.0f ms%s\n", stop_ms, stop_seen ? "" : "  (not seen)");
    std::printf("  outside start -> \"Running\" row    %8.0f ms%s\n", start_ms, start_seen ? "" : "  (not seen)");
    std::printf("  longest window stall, %d refreshes %6.0f ms   target < 50 ms   %s\n", kRefreshes, stall_ms,
                stall_ms < 50 ? "met" : "NOT MET");
    std::printf("  whole refresh, longest of %d     %8.0f ms\n", kRefreshes, refresh_ms);
    std::printf("  window gone during a refresh     %8.0f ms\n", close_ms);
    return stop_seen && start_seen ? 0 : 1;
}
