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
//   wall_bench paths N SECONDS
//                          N emulators with their control service, every
//                          tile in view at one picture a second: the
//                          window's CPU and peak memory for SECONDS with the
//                          pictures through the service, then, in a new
//                          window with the services' discovery files hidden,
//                          through adb's PNG files
//   wall_bench memory N SECONDS
//                          as "paths" through the service alone, for
//                          SECONDS: the window's memory every tenth of it
//   wall_bench stream SECONDS
//                          the large view's stream of one device of 540 by
//                          960 pixels shown at its size while a finger
//                          moves on it (a move every 10 ms): frames a second and the CPU of
//                          reading and showing them
#include "base/job_runner.h"
#include "control_picture.h"
#include "control_service.h"
#include "device_control.h"
#include "screen_stream.h"
#include "sdk_tools.h"
#include "simulated_sdk.h"
#include "wall/screen_wall.h"
#include "window/main_window.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>

namespace {

// A picture that fits in Qt's decoding limit of 128 MB, barely.
constexpr int kHostileSide = 5790;

double seconds_of(const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; }

// CPU seconds of this process so far, all threads; of the calling thread alone.
double cpu_seconds(int who = RUSAGE_SELF) {
    rusage usage{};
    ::getrusage(who, &usage);
    return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

// The most memory this process has held so far, in MB.
double peak_megabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// The memory it holds now, in MB.
double resident_megabytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

// The highest resident memory while it lives, looked at every 200 ms.
class MemoryWatch {
public:
    MemoryWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { highest_ = std::max(highest_, resident_megabytes()); });
        timer_.start(200);
    }
    double highest() const { return std::max(highest_, resident_megabytes()); }

private:
    QTimer timer_;
    double highest_ = 0;
};

QString numbered(const char* prefix, int i) { return QStringLiteral("%1_%2").arg(prefix).arg(i, 2, 10, QLatin1Char('0')); }

// The fleet: `count` emulators, with their control service when `service`.
void start_fleet(test_support::SimulatedSdk& sdk, int count, bool service, const QString& screencap = {}) {
    sdk.set_option("boot_delay_ms", "0");
    int port = 5554;
    for (int i = 1; i <= count; ++i) {
        const QString name = numbered("Lab", i);
        sdk.add_avd(name);
        if (!screencap.isEmpty()) sdk.set_avd_option(name, "screencap", screencap);
        port = sdk.start_emulator(name, port, service ? QStringList{QStringLiteral("-grpc-use-token")} : QStringList{}) + 2;
    }
}

void write_settings(const test_support::IsolatedEnvironment& environment, const test_support::SimulatedSdk& sdk,
                    const QByteArray& more = {}) {
    test_support::write_file(environment.path("appdata/Veltrane/settings.json"),
                             "{\"sdk\": \"" + sdk.root().toUtf8() + "\"" + more + "}");
}

// The window with its table loaded, or null when it did not load in a minute.
std::unique_ptr<MainWindow> loaded_window(int count, int height) {
    auto window = std::make_unique<MainWindow>(true);
    window->resize(2560, height);
    window->show();
    window->findChild<QPushButton*>(QStringLiteral("load_sdk_button"))->click();
    auto* table = window->findChild<QTableView*>(QStringLiteral("device_table"));
    if (!QTest::qWaitFor([&] { return !window->jobs().busy() && table->model()->rowCount() == count; }, 60000)) return nullptr;
    return window;
}

int tiles_in_view(const ScreenWall& wall) { return int(wall.tiles_in_view().size()); }

struct WallRun {
    int in_view = 0, tiles = 0, rounds = 0, requests = 0;
    qint64 bytes = 0, longest_round_ms = 0;
    double cpu_share = 0, elapsed = 0, highest_mb = 0;
};

// The wall shown for `seconds`, with what it cost.
WallRun run_wall(MainWindow& window, int seconds) {
    auto* wall = window.findChild<ScreenWall*>(QStringLiteral("screen_wall"));
    WallRun run;
    QObject::connect(wall, &ScreenWall::round_done, [&](qint64 elapsed_ms, int asked, qint64 received) {
        ++run.rounds;
        run.requests += asked;
        run.bytes += received;
        run.longest_round_ms = std::max(run.longest_round_ms, elapsed_ms);
    });
    if (!wall->isVisible()) window.findChild<QAbstractButton*>(QStringLiteral("wall_button"))->click();
    MemoryWatch memory;
    const double cpu = cpu_seconds();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(seconds * 1000);
    run.cpu_share = (cpu_seconds() - cpu) / (double(clock.nsecsElapsed()) / 1e9);
    run.elapsed = double(clock.nsecsElapsed()) / 1e9;
    run.in_view = tiles_in_view(*wall);
    run.tiles = int(wall->tile_names().size());
    run.highest_mb = memory.highest();
    QObject::disconnect(wall, &ScreenWall::round_done, nullptr, nullptr);
    return run;
}

int wall_and_hidden(int count, int seconds, bool hostile) {
    test_support::IsolatedEnvironment environment;
    test_support::SimulatedSdk sdk(environment);
    start_fleet(sdk, count, false, hostile ? QStringLiteral("%1x%1").arg(kHostileSide) : QString());
    write_settings(environment, sdk);
    sdk.set_option("adb_latency_ms", "50");
    const auto window = loaded_window(count, hostile ? 2400 : 1440);
    if (!window) return 1;

    // The window alone, then with the wall shown.
    const double cpu = cpu_seconds();
    QTest::qWait(seconds * 1000);
    const double hidden_cpu = cpu_seconds() - cpu;
    const double hidden_peak = peak_megabytes();
    const WallRun run = run_wall(*window, seconds);
    auto* wall = window->findChild<ScreenWall*>(QStringLiteral("screen_wall"));

    if (hostile)
        std::printf("wall of screens with %d running, each a plain PNG of %dx%d, 50 ms per adb request, %d s each\n", count,
                    kHostileSide, kHostileSide, seconds);
    else std::printf("wall of screens with %d running, 50 ms per adb request, %d s each\n", count, seconds);
    std::printf("  tiles in view                     %8d of %d\n", run.in_view, run.tiles);
    std::printf("  requests per second               %8.1f  (%d rounds, longest %lld ms, interval now %d ms)\n",
                run.requests / run.elapsed, run.rounds, static_cast<long long>(run.longest_round_ms), wall->interval_ms());
    std::printf("  bytes per second                  %8.0f  (%.1f KB a picture)\n", run.bytes / run.elapsed,
                run.requests ? run.bytes / 1024.0 / run.requests : 0.0);
    std::printf("  window CPU, wall hidden           %8.1f %% of a core\n", 100 * hidden_cpu / seconds);
    std::printf("  window CPU, wall shown            %8.1f %% of a core\n", 100 * run.cpu_share);
    std::printf("  window's peak memory              %8.0f MB  (%.0f MB with the wall hidden)\n", peak_megabytes(), hidden_peak);
    return run.rounds > 0 ? 0 : 1;
}

void print_path(const char* path, const WallRun& run) {
    std::printf(
        "  %-10s tiles in view %2d of %2d, %5.1f pictures/s, %6.1f KB a picture, window CPU %5.1f %% of a core, "
        "memory at most %4.0f MB\n",
        path, run.in_view, run.tiles, run.requests / run.elapsed, run.requests ? run.bytes / 1024.0 / run.requests : 0.0,
        100 * run.cpu_share, run.highest_mb);
}

int service_and_adb(int count, int seconds) {
    test_support::IsolatedEnvironment environment;
    test_support::SimulatedSdk sdk(environment);
    start_fleet(sdk, count, true);
    write_settings(environment, sdk, ",\"wall_interval_seconds\": 1");
    sdk.set_option("adb_latency_ms", "50");
    std::printf("wall of screens with %d running, every tile at 1 picture a second, 50 ms per adb request, %d s each\n", count,
                seconds);
    WallRun service, adb;
    {
        const auto window = loaded_window(count, 2400);
        if (!window) return 1;
        service = run_wall(*window, seconds);
    }
    print_path("service", service);
    // Without the discovery files a new window finds no service.
    QDir running(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/avd"));
    running.rename(QStringLiteral("running"), QStringLiteral("hidden"));
    {
        const auto window = loaded_window(count, 2400);
        if (!window) return 1;
        adb = run_wall(*window, seconds);
    }
    running.rename(QStringLiteral("hidden"), QStringLiteral("running"));
    print_path("adb PNG", adb);
    return service.rounds > 0 && adb.rounds > 0 ? 0 : 1;
}

int memory_over_time(int count, int seconds) {
    test_support::IsolatedEnvironment environment;
    test_support::SimulatedSdk sdk(environment);
    start_fleet(sdk, count, true);
    write_settings(environment, sdk, ",\"wall_interval_seconds\": 1");
    const auto window = loaded_window(count, 2400);
    if (!window) return 1;
    std::printf("wall of screens with %d running through their service, 1 picture a second, %d s: memory\n", count, seconds);
    window->findChild<QAbstractButton*>(QStringLiteral("wall_button"))->click();
    const double cpu = cpu_seconds();
    for (int tenth = 1; tenth <= 10; ++tenth) {
        QTest::qWait(seconds * 100);
        std::printf("  after %5d s   %6.1f MB\n", seconds * tenth / 10, resident_megabytes());
    }
    std::printf("  window CPU        %5.1f %% of a core\n", 100 * (cpu_seconds() - cpu) / seconds);
    return 0;
}

// A finger moving across the screen, on a thread of its own, as a user's
// drag: a move every 10 ms (a touch screen's rate), each changing the
// screen. Its own CPU time is counted apart.
class Finger : public QThread {
public:
    Finger(const veltrane::SdkTools& tools, QString serial) : tools_(tools), serial_(std::move(serial)) {}
    void stop() { stop_ = true; }
    double cpu() const { return cpu_; }
    int moves() const { return moves_; }

protected:
    void run() override {
        veltrane::DeviceControl control(tools_, QStringLiteral("Lab_01"), serial_);
        for (int step = 0; !stop_; ++step) {
            veltrane::InputStep touch;
            touch.x = 0.1 + 0.8 * (step % 100) / 100.0;
            touch.y = 0.5;
            touch.down = true;
            control.send(touch);
            ++moves_;
            QThread::msleep(10);
        }
        veltrane::InputStep lifted;
        lifted.x = lifted.y = 0.5;
        control.send(lifted);
        cpu_ = cpu_seconds(RUSAGE_THREAD);
    }

private:
    const veltrane::SdkTools tools_;
    const QString serial_;
    std::atomic_bool stop_ = false;
    std::atomic_int moves_ = 0;
    double cpu_ = 0;
};

int large_view_stream(int seconds) {
    test_support::IsolatedEnvironment environment;
    test_support::SimulatedSdk sdk(environment);
    sdk.set_option("boot_delay_ms", "0");
    const QSize size(540, 960);
    sdk.add_avd(QStringLiteral("Lab_01"), sim::PLAY_IMAGE,
                {{"hw.lcd.width", QString::number(size.width())}, {"hw.lcd.height", QString::number(size.height())}});
    const int port = sdk.start_emulator(QStringLiteral("Lab_01"), 5554, {QStringLiteral("-grpc-use-token")});
    if (!port) return 1;
    const QString serial = QStringLiteral("emulator-%1").arg(port);
    const veltrane::SdkTools tools(sdk.root());
    if (!QTest::qWaitFor([&] { return veltrane::DeviceControl(tools, QStringLiteral("Lab_01"), serial).through_service(); }))
        return 1;

    // The reader's DeviceControl on this thread, which only streams: as the
    // large view's would, on the window's.
    veltrane::DeviceControl control(tools, QStringLiteral("Lab_01"), serial);
    veltrane::control::ImageFormat format;
    format.format = veltrane::control::PixelFormat::Rgb888;
    format.width = quint32(size.width());
    format.height = quint32(size.height());
    QLabel view;
    view.resize(size);
    view.show();
    Finger finger(tools, serial);
    finger.start();
    int frames = 0;
    const auto stream = control.service()->stream_screenshots(format, 10, qsizetype(16) << 20);
    QObject::connect(stream.get(), &veltrane::ScreenStream::frame_ready, [&] {
        if (auto frame = stream->take_latest()) {
            view.setPixmap(QPixmap::fromImage(veltrane::control::picture(*frame)));
            view.repaint();
            ++frames;
        }
    });
    QTest::qWait(2000);  // the stream under way
    frames = 0;
    const int dropped = stream->dropped(), moved = finger.moves();
    const double cpu = cpu_seconds();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(seconds * 1000);
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    const double used = cpu_seconds() - cpu;
    const int shown = frames, moves = finger.moves() - moved;
    finger.stop();
    finger.wait();
    // The finger's thread ran the whole time measured, and 2 s before.
    const double finger_share = finger.cpu() * seconds / (seconds + 2.0);
    std::printf("large view's stream, %dx%d RGB888 shown at its size while a finger moves, %d s\n", size.width(), size.height(),
                seconds);
    std::printf("  frames per second                 %8.1f  (%d dropped, %.0f moves a second)\n", shown / elapsed,
                stream->dropped() - dropped, moves / elapsed);
    std::printf("  CPU reading and showing them      %8.1f %% of a core\n", 100 * (used - finger_share) / elapsed);
    return shown > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.value(0);
    const auto number = [&](int at) { return arguments.value(at).toInt(); };
    if (mode == QStringLiteral("paths") && number(1) > 0 && number(2) > 0) return service_and_adb(number(1), number(2));
    if (mode == QStringLiteral("memory") && number(1) > 0 && number(2) > 0) return memory_over_time(number(1), number(2));
    if (mode == QStringLiteral("stream") && number(1) > 0) return large_view_stream(number(1));
    const bool hostile = arguments.value(2) == QStringLiteral("hostile");
    if (number(0) > 0 && number(1) > 0 && (arguments.size() == 2 || (arguments.size() == 3 && hostile)))
        return wall_and_hidden(number(0), number(1), hostile);
    std::fputs("usage: wall_bench N SECONDS [hostile] | paths N SECONDS | memory N SECONDS | stream SECONDS\n", stderr);
    return 2;
}
