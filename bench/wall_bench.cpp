// The wall of screens' cost, on the real window with a fleet of simulated
// emulators running (started outside it), at 50 ms per adb request:
//   wall_bench N SECONDS [hostile]
//                          with the wall hidden, then shown, for SECONDS
//                          each: the window process's CPU (its thread and
//                          the worker threads that take and scale the
//                          pictures) and peak memory, and with the wall the
//                          requests and bytes per second, the tiles in view
//                          and the rounds' length and interval; "hostile":
//                          every guest answers with a plain PNG of 5790 by
//                          5790 pixels (110 KB, 134 MB decoded), in a
//                          window tall enough for every tile to be in view
#include "base/job_runner.h"
#include "simulated_sdk.h"
#include "wall/screen_wall.h"
#include "window/main_window.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>

namespace {

// A picture that fits in Qt's decoding limit of 128 MB, barely.
constexpr int kHostileSide = 5790;

// CPU seconds of this process so far, all threads.
double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The most memory this process has held so far, in MB.
double peak_megabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = app.arguments().value(1).toInt();
    const int seconds = app.arguments().value(2, QStringLiteral("30")).toInt();
    const bool hostile = app.arguments().value(3) == QStringLiteral("hostile");
    if (count < 1 || seconds < 1 || (app.arguments().size() > 3 && !hostile)) {
        std::fputs("usage: wall_bench N SECONDS [hostile]\n", stderr);
        return 2;
    }
    test_support::IsolatedEnvironment environment;
    test_support::SimulatedSdk sdk(environment);
    sdk.set_option("boot_delay_ms", "0");
    int port = 5554;
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral("Lab_%1").arg(i, 2, 10, QLatin1Char('0'));
        sdk.add_avd(name);
        if (hostile) sdk.set_avd_option(name, "screencap", QStringLiteral("%1x%1").arg(kHostileSide));
        port = sdk.start_emulator(name, port) + 2;
    }
    test_support::write_file(environment.path("appdata/Veltrane/settings.json"), "{\"sdk\": \"" + sdk.root().toUtf8() + "\"}");
    sdk.set_option("adb_latency_ms", "50");

    MainWindow window(true);
    window.resize(2560, hostile ? 2400 : 1440);
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("load_sdk_button"))->click();
    auto* table = window.findChild<QTableView*>(QStringLiteral("device_table"));
    if (!QTest::qWaitFor([&] { return !window.jobs().busy() && table->model()->rowCount() == count; }, 60000)) return 1;

    // The window alone, then with the wall shown.
    double cpu = cpu_seconds();
    QTest::qWait(seconds * 1000);
    const double hidden_cpu = cpu_seconds() - cpu;
    const double hidden_peak = peak_megabytes();

    auto* wall = window.findChild<ScreenWall*>(QStringLiteral("screen_wall"));
    int requests = 0, rounds = 0;
    qint64 bytes = 0, round_ms = 0;
    QObject::connect(wall, &ScreenWall::round_done, [&](qint64 elapsed_ms, int asked, qint64 received) {
        ++rounds;
        requests += asked;
        bytes += received;
        round_ms = std::max(round_ms, elapsed_ms);
    });
    window.findChild<QAbstractButton*>(QStringLiteral("wall_button"))->click();
    cpu = cpu_seconds();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(seconds * 1000);
    const double shown_cpu = cpu_seconds() - cpu;
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    int in_view = 0;
    for (int row = 0; row < wall->model()->rowCount(); ++row)
        if (!wall->isRowHidden(row) && wall->visualRect(wall->model()->index(row, 0)).intersects(wall->viewport()->rect()))
            ++in_view;

    if (hostile)
        std::printf("wall of screens with %d running, each a plain PNG of %dx%d, 50 ms per adb request, %d s each\n", count,
                    kHostileSide, kHostileSide, seconds);
    else std::printf("wall of screens with %d running, 50 ms per adb request, %d s each\n", count, seconds);
    std::printf("  tiles in view                     %8d of %d\n", in_view, int(wall->tile_names().size()));
    std::printf("  requests per second               %8.1f  (%d rounds, longest %lld ms, interval now %d ms)\n",
                requests / elapsed, rounds, static_cast<long long>(round_ms), wall->interval_ms());
    std::printf("  bytes per second                  %8.0f  (%.1f KB a picture)\n", bytes / elapsed,
                requests ? bytes / 1024.0 / requests : 0.0);
    std::printf("  window CPU, wall hidden           %8.1f %% of a core\n", 100 * hidden_cpu / seconds);
    std::printf("  window CPU, wall shown            %8.1f %% of a core\n", 100 * shown_cpu / elapsed);
    std::printf("  window's peak memory              %8.0f MB  (%.0f MB with the wall hidden)\n", peak_megabytes(), hidden_peak);
    return rounds > 0 ? 0 : 1;
}
