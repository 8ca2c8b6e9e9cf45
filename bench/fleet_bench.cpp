// Fleet benchmarks on the simulated SDK with real simulated emulators:
//   fleet_bench refresh N [BOUND]   a refresh with N running devices at 50 ms
//                             per request: the driver's (adb's protocol,
//                             BOUND devices at once) against the former
//                             process per query, 16 at once and one at a time,
//                             with processes started and CPU time; for 64,
//                             the table of targets
//   fleet_bench open N        open_count(N) on an SDK without AVDs, one start
//                             at a time and 4 at once, against the floors of
//                             N x and ceil(N / 4) x the 3 s survival wait
//   fleet_bench devices N     veltrane-cli devices with N emulators that
//                             Veltrane started, with no CPU sample and with one
//   fleet_bench devices-floor veltrane-cli devices with 1, 4, 12, 32 and 64
//                             emulators that Veltrane started, against its
//                             floor: the AVD list alone, and a raw-socket
//                             client making the same network requests
//   fleet_bench usage N       the driver's CPU per steady refresh of N running
//                             emulators started by Veltrane, whose CPU and
//                             memory it measures, against the same as if
//                             started elsewhere, on a host of 600 processes,
//                             with engines of one thread and of 49
#include "android_sdk.h"
#include "bench_clock.h"
#include "device_tracker.h"
#include "driver_settings.h"
#include "emulator_console.h"
#include "emulator_ports.h"
#include "framed_shell.h"
#include "paths.h"
#include "process_refresh.h"
#include "raw_look.h"
#include "refresh_requests.h"
#include "simulated_sdk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace veltrane;

namespace {

double cpu_ms(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Tool processes the simulated SDK has seen start (its "log_starts" option).
int tool_starts(const test_support::SimulatedSdk& sdk) {
    QFile log(sdk.state() + "/tool_starts.log");
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
}

// Connections to adb's server, or console sessions, the simulated SDK has
// seen (its "log_requests" option): one line each.
int logged(const test_support::SimulatedSdk& sdk, const char* log) {
    QFile file(sdk.state() + log);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}
const char* const kServerLog = "/server_requests.log";
const char* const kConsoleLog = "/console_requests.log";

int connections(const test_support::SimulatedSdk& sdk) { return logged(sdk, kServerLog) + logged(sdk, kConsoleLog); }

struct Measured {
    double seconds = 0;
    double processes = 0;
    double connections = 0;
    double own_cpu_ms = 0;       // this process: the driver
    double children_cpu_ms = 0;  // the tool processes it started, and theirs
    int running = 0;
};

// The mean of `rounds` runs of the refresh.
Measured measure(const test_support::SimulatedSdk& sdk, int rounds, const std::function<int()>& refresh) {
    Measured total;
    for (int round = 0; round < rounds; ++round) {
        const int starts = tool_starts(sdk), connected = connections(sdk);
        const double own = cpu_ms(RUSAGE_SELF), children = cpu_ms(RUSAGE_CHILDREN);
        total.seconds += seconds_for([&] { total.running = refresh(); });
        // Taken before the logs are read: their reading is the bench's own work.
        total.own_cpu_ms += cpu_ms(RUSAGE_SELF) - own;
        total.children_cpu_ms += cpu_ms(RUSAGE_CHILDREN) - children;
        total.processes += tool_starts(sdk) - starts;
        total.connections += connections(sdk) - connected;
    }
    for (double* value : {&total.seconds, &total.processes, &total.connections, &total.own_cpu_ms, &total.children_cpu_ms})
        *value /= rounds;
    return total;
}

void print_row(const char* design, const Measured& measured) {
    std::printf("  %-42s %7.3f s  %6.0f  %8.1f ms  %8.1f ms  [%d Running]\n", design, measured.seconds, measured.processes,
                measured.own_cpu_ms, measured.children_cpu_ms, measured.running);
}

// How long the window's row of an emulator takes to change once adb's list
// does: the tracker's news, then a refresh of just that device. Measured
// with the fleet's last emulator stopped through its console, and started
// again; -1 when the row did not change within 10 s.
struct RowChange {
    double offline_ms = -1, online_ms = -1;
};

RowChange row_changes(const test_support::SimulatedSdk& sdk, const QString& name) {
    sdk.set_option("adb_latency_ms", "50");
    const AndroidSdk handle(sdk.root());
    DeviceTracker tracker(handle.adb);
    QList<ListedEmulator> last;
    QObject::connect(&tracker, &DeviceTracker::listed, [&](const QList<ListedEmulator>& listed) { last = listed; });
    const auto wait_for = [&](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return done();
    };
    const auto listed = [&](const QString& serial) {
        return std::any_of(last.begin(), last.end(), [&](const ListedEmulator& e) { return e.serial == serial && e.online; });
    };
    const auto state_of = [&](const QString& serial) {
        const QList<Device> devices = handle.changed_devices({serial}, {name});
        return devices.isEmpty() ? DeviceState::Stopped : devices.first().state;
    };
    tracker.start();
    RowChange change;
    const QString serial = sdk.running().value(name);
    if (!wait_for([&] { return listed(serial); })) return change;
    QElapsedTimer clock;
    clock.start();
    emulator_console::kill(*emulator_console::port_of(serial), 8);
    if (wait_for([&] { return !listed(serial); }) && state_of(serial) == DeviceState::Stopped)
        change.offline_ms = double(clock.nsecsElapsed()) / 1e6;
    QTest::qWait(500);
    clock.restart();
    const int port = sdk.start_emulator(name);
    const QString again = QStringLiteral("emulator-%1").arg(port);
    if (port && wait_for([&] { return listed(again); }) && state_of(again) == DeviceState::Running)
        change.online_ms = double(clock.nsecsElapsed()) / 1e6;
    return change;
}

int refresh(int count) {
    test_support::IsolatedEnvironment environment;
    test_support::SimulatedSdk sdk(environment);
    sdk.set_option("boot_delay_ms", "0");
    for (int i = 1; i <= count; ++i) sdk.add_avd(QStringLiteral("Fleet_%1").arg(i, 2, 10, QLatin1Char('0')));
    for (int i = 1; i <= count; ++i)
        if (!sdk.start_emulator(QStringLiteral("Fleet_%1").arg(i, 2, 10, QLatin1Char('0')))) {
            std::fprintf(stderr, "fleet_bench: emulator %d did not start (are console ports 5554-5681 free?)\n", i);
            return 1;
        }
    sdk.set_option("adb_latency_ms", "50");
    sdk.set_option("log_starts", "true");
    sdk.set_option("log_requests", "true");
    const int bound = driver_settings().tool_concurrency;
    // As the window refreshes: a new handle each time, with the window's
    // caches, which keep the serials' names and protocols. The first one
    // starts adb's server and learns them.
    const auto caches = std::make_shared<SdkCaches>();
    const auto driver_refresh = [&] {
        int running = 0;
        for (const Device& device : AndroidSdk(sdk.root(), caches).devices()) running += device.running();
        return running;
    };
    const Measured first = measure(sdk, 1, driver_refresh);
    // Twenty: a single refresh's CPU varies by a few ms on a shared machine.
    const Measured steady = measure(sdk, 20, driver_refresh);
    const Measured processes = measure(sdk, 1, [&] { return process_refresh(sdk.root(), 16); });
    const Measured one_at_a_time = measure(sdk, 1, [&] { return process_refresh(sdk.root(), 1); });

    std::printf("refresh of %d running, 50 ms per request    wall        processes  CPU driver   CPU tools\n", count);
    print_row(qPrintable(QStringLiteral("adb protocol, steady (%1 at once)").arg(bound)), steady);
    print_row("adb protocol, first (starts the server)", first);
    print_row("process per query, 16 at once (before)", processes);
    print_row("process per query, one at a time", one_at_a_time);
    if (count != 64) return steady.running == count && one_at_a_time.running == count ? 0 : 1;
    // What one connection costs the driver here, one at a time on a thread
    // of its own as the refresh's are, without latency: the floor under the
    // refresh's CPU time.
    sdk.set_option("adb_latency_ms", "0");
    constexpr int kSamples = 200;
    const AdbServer server(AndroidSdk(sdk.root()).adb);
    const auto on_a_thread = [](const std::function<void()>& action) {
        std::thread(action).join();
        return 0;
    };
    const Measured request = measure(sdk, 1, [&] {
        return on_a_thread([&] {
            for (int i = 0; i < kSamples; ++i) server.devices(15);
        });
    });
    const Measured session = measure(sdk, 1, [&] {
        return on_a_thread([] {
            for (int i = 0; i < kSamples; ++i) emulator_console::avd_name(kFirstConsolePort, 8);
        });
    });
    const double request_us = 1000 * request.own_cpu_ms / kSamples, session_us = 1000 * session.own_cpu_ms / kSamples;
    // Steady, per device: its boot state, addresses and Wi-Fi MAC in one
    // request; its name and protocol are known. Plus the device list.
    const int requests = 1 + count;
    std::printf("CPU per adb server request %.0f us, per console session %.0f us: %d requests and no session = %.1f ms\n",
                request_us, session_us, requests, requests * request_us / 1000);
    const double per_device = steady.connections / count;
    const double speedup = one_at_a_time.seconds / steady.seconds;
    const auto met = [](bool yes) { return yes ? "met" : "NOT MET"; };
    std::printf("targets\n");
    std::printf("  refresh, concurrent                  <= 0.25 s     %7.3f s    %s\n", steady.seconds,
                met(steady.seconds <= 0.25));
    std::printf("  against one process call at a time   >= 40x        %7.1fx     %s\n", speedup, met(speedup >= 40));
    std::printf("  processes started, steady refresh    0             %7.0f      %s%s\n", steady.processes,
                met(steady.processes == 0), steady.processes == 1 ? "  (emulator -list-avds: the AVD list)" : "");
    std::printf(
        "  connections per device, steady       <= 2          %7.2f      %s  (adb's server and consoles; first "
        "refresh %.2f)\n",
        per_device, met(per_device <= 2), first.connections / count);
    std::printf("  CPU of the driver per refresh        <= 30 ms      %7.1f ms   %s\n", steady.own_cpu_ms,
                met(steady.own_cpu_ms <= 30));
    const RowChange change = row_changes(sdk, QStringLiteral("Fleet_%1").arg(count));
    const double slowest = std::max(change.offline_ms, change.online_ms);
    std::printf(
        "  adb state change -> its row          <= 1 s        %7.3f s    %s  (offline %.0f ms, online %.0f ms from "
        "the emulator's start; 50 ms per request)\n",
        slowest / 1000, met(change.offline_ms >= 0 && change.online_ms >= 0 && slowest <= 1000), change.offline_ms,
        change.online_ms);
    return steady.running == count && one_at_a_time.running == count ? 0 : 1;
}

// Seconds of open_count(count) on an SDK without AVDs, `parallel` starts at once.
double open_with(int count, int parallel, int& started) {
    test_support::IsolatedEnvironment environment;
    test_support::SimulatedSdk sdk(environment);
    AndroidSdk::OpenRequest request;
    request.target = count;
    request.image = "system-images;android-35;google_apis_playstore;x86_64";
    request.profile = "pixel_7";
    request.parallel = parallel;
    AndroidSdk::Opened opened;
    const double took = seconds_for([&] { opened = AndroidSdk(sdk.root()).open_count(request); });
    started = int(opened.started.size());
    return took;
}

int open(int count) {
    const double check_s = double(driver_settings().launch_check_delay.count()) / 1000.0;
    const auto met = [](bool yes) { return yes ? "met" : "NOT MET"; };
    double took[2] = {};
    int started[2] = {};
    const int parallel[2] = {1, 4};
    for (int i = 0; i < 2; ++i) {
        took[i] = open_with(count, parallel[i], started[i]);
        const double floor = std::ceil(double(count) / parallel[i]) * check_s;
        std::printf("open_count(%d) K=%d   %.2f s   floor %.0f s   +%.1f %%   [%d started]\n", count, parallel[i], took[i], floor,
                    100.0 * (took[i] - floor) / floor, started[i]);
    }
    if (count == 40)
        std::printf("  open 40, K=4                         <= 35 s       %7.2f s   %s\n", took[1], met(took[1] <= 35));
    else
        std::printf("  open %d, K=4 against K=1             no slower     %7.2f s   %s\n", count, took[1],
                    met(took[1] <= took[0]));
    return started[0] == count && started[1] == count ? 0 : 1;
}

// Makes `count` emulators that Veltrane started run, 16 starts at once, and
// returns how many run. Console ports that another program holds for a
// while (a test suite run beside the bench) are waited for, up to a minute;
// ports it keeps leave the fleet that much smaller, as the figures say.
int open_fleet(const test_support::SimulatedSdk& sdk, int count) {
    AndroidSdk::OpenRequest request;
    request.target = count;
    request.image = "system-images;android-35;google_apis_playstore;x86_64";
    request.profile = "pixel_7";
    request.parallel = 16;
    int running = 0;
    for (int attempt = 0; attempt < 4 && running < count; ++attempt) {
        if (attempt > 0) QTest::qWait(15000);
        running = AndroidSdk(sdk.root()).open_count(request).total;
    }
    if (running < count)
        std::fprintf(stderr, "fleet_bench: %d of %d emulators started (are console ports 5554-5681 free?)\n", running, count);
    return running;
}

// "64 running", or "63 running (of 64)" where the fleet came out smaller.
QString running_text(int running, int asked) {
    return running == asked ? QStringLiteral("%1 running").arg(running)
                            : QStringLiteral("%1 running (of %2)").arg(running).arg(asked);
}

// veltrane-cli devices, as a script runs it, with `count` emulators that
// Veltrane started running: the first call finds no CPU sample of theirs,
// the second the first's.
int devices(int count) {
    test_support::IsolatedEnvironment environment;
    test_support::SimulatedSdk sdk(environment);
    sdk.set_option("boot_delay_ms", "0");
    const int asked = count;
    count = open_fleet(sdk, asked);
    if (count == 0) return 1;
    const auto run_devices = [&] {
        QProcess cli;
        cli.start(QStringLiteral(VELTRANE_CLI), {"--sdk", sdk.root(), "--json", "devices"});
        cli.waitForFinished(60000);
        return cli.exitCode() == 0 && cli.readAllStandardOutput().count("\"cpu_percent\": null") == 0;
    };
    // The emulators settle, and adb's server is started, before the figures.
    QTest::qWait(2000);
    QProcess warm_up;
    warm_up.start(QStringLiteral(VELTRANE_CLI), {"--sdk", sdk.root(), "avds"});
    warm_up.waitForFinished(60000);
    QFile::remove(paths::usage_samples());
    bool fine = true;
    const double first = seconds_for([&] { fine = run_devices() && fine; });
    const double second = seconds_for([&] { fine = run_devices() && fine; });
    std::printf("veltrane-cli devices, %s   first %.3f s (no CPU sample)   second %.3f s   %s\n",
                qPrintable(running_text(count, asked)), first, second, fine ? "[CPU of each]" : "[FAILED]");
    const double slowest = std::max(first, second);
    std::printf("  devices, %d started by Veltrane     <= 0.5 s      %7.3f s   %s\n", count, slowest,
                slowest <= 0.5 ? "met" : "NOT MET");
    return fine ? 0 : 1;
}

// The median wall time of `rounds` runs of the action, in ms, and its mean
// CPU time: of this process (`who` RUSAGE_SELF) or of the processes it
// waited for (RUSAGE_CHILDREN).
struct Timed {
    double wall_ms = 0, cpu_ms = 0;
};
Timed timed(int rounds, int who, const std::function<void()>& action) {
    std::vector<double> times;
    const double cpu_before = cpu_ms(who);
    for (int round = 0; round < rounds; ++round) times.push_back(1000 * seconds_for(action));
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], (cpu_ms(who) - cpu_before) / rounds};
}

// veltrane-cli devices with 1 to 64 emulators that Veltrane started,
// against what it cannot be faster than: the AVD list alone (an emulator
// process, as the driver runs it) and the network work alone (raw_look(),
// the same requests side by side on plain sockets). No latency is added:
// the floor is the tools' own time.
int devices_floor() {
    test_support::IsolatedEnvironment environment;
    test_support::SimulatedSdk sdk(environment);
    sdk.set_option("boot_delay_ms", "0");
    constexpr int kRounds = 9;
    const double target = 1.1;
    bool fine = true;
    // What no change of the command takes away: the program's own start.
    const Timed start = timed(kRounds, RUSAGE_CHILDREN, [] {
        QProcess cli;
        cli.start(QStringLiteral(VELTRANE_CLI), {"--version"});
        cli.waitForFinished(60000);
    });
    std::printf("veltrane-cli devices against its floor, median of %d; veltrane-cli --version takes %.1f ms (%.1f CPU)\n",
                kRounds, start.wall_ms, start.cpu_ms);
    std::printf(
        "                     devices               AVD list  raw floor            ratio, target <= %.1f  less its "
        "start  per device: adb server + console\n",
        target);
    for (const int asked : {1, 4, 12, 32, 64}) {
        const int count = open_fleet(sdk, asked);
        if (count == 0) return 1;
        // Every guest online, and a CPU sample of each kept, before the figures.
        QTest::qWait(1500);
        bool whole = true;
        const auto run_devices = [&] {
            QProcess cli;
            cli.start(QStringLiteral(VELTRANE_CLI), {"--sdk", sdk.root(), "--json", "devices"});
            cli.waitForFinished(60000);
            whole = whole && cli.exitCode() == 0 && cli.readAllStandardOutput().count("\"state\": \"Running\"") == count;
        };
        const std::string token = emulator_console::user_token().toStdString();
        const std::string command = refresh_requests::guest_identity(framed_shell::new_marker()).command.toStdString();
        RawLook look;
        // Each guest's protocol is asked, as the driver asks it before its first shell request.
        const auto raw = [&] { look = raw_look(AdbServer::port(), token, true, command); };
        run_devices();
        // Per device, less the one list of adb's devices.
        sdk.set_option("log_requests", "true");
        const int server_before = logged(sdk, kServerLog), consoles_before = logged(sdk, kConsoleLog);
        run_devices();
        const double server = double(logged(sdk, kServerLog) - server_before - 1) / count;
        const double consoles = double(logged(sdk, kConsoleLog) - consoles_before) / count;
        sdk.set_option("log_requests", "false");
        raw();
        const double raw_server = double(look.server_connections - 1) / count;
        const double raw_consoles = double(look.console_sessions) / count;
        const Timed devices = timed(kRounds, RUSAGE_CHILDREN, run_devices);
        const Timed list = timed(kRounds, RUSAGE_SELF, [&] { AndroidSdk(sdk.root()).avds(); });
        const Timed floor = timed(kRounds, RUSAGE_SELF, raw);
        const double longer = std::max(list.wall_ms, floor.wall_ms);
        const double ratio = devices.wall_ms / longer;
        whole = whole && look.answered == count;
        fine = fine && whole;
        std::printf(
            "  %-18s %6.1f ms (%5.1f CPU)  %5.1f ms  %5.1f ms (%5.1f CPU)  %5.2f  %-7s       %5.2f          "
            "%.2f + %.2f (floor %.2f + %.2f)%s\n",
            qPrintable(running_text(count, asked)), devices.wall_ms, devices.cpu_ms, list.wall_ms, floor.wall_ms, floor.cpu_ms,
            ratio, ratio <= target ? "met" : "NOT MET", (devices.wall_ms - start.wall_ms) / longer, server, consoles, raw_server,
            raw_consoles, whole ? "" : "  [FAILED]");
    }
    return fine ? 0 : 1;
}

// Processes on the host now, each a folder of /proc.
int host_processes() {
    int count = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toInt(&number);
        count += number;
    }
    return count;
}

// Idle processes that stand for the rest of a desktop's, so that the host
// has as many as one has: a few hundred.
class IdleProcesses {
public:
    explicit IdleProcesses(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::pause();
                ::_exit(0);
            }
            if (child > 0) children_.push_back(child);
        }
    }
    IdleProcesses(const IdleProcesses&) = delete;
    IdleProcesses& operator=(const IdleProcesses&) = delete;
    ~IdleProcesses() {
        for (const pid_t child : children_) ::kill(child, SIGKILL);
        for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
    }

private:
    std::vector<pid_t> children_;
};

constexpr int kDesktopProcesses = 600;

// The driver's CPU per steady refresh of the running emulators that
// Veltrane started, whose CPU and memory it measures, against the same
// emulators as if started elsewhere: without the launch records, which is
// all that tells the two apart. The two alternate, 20 refreshes each.
struct UsageCpu {
    int running = 0, processes = 0;
    double elsewhere_ms = 0, by_veltrane_ms = 0;
    bool fine = false;
};

// With `count` emulators whose engines keep `threads` threads more.
UsageCpu usage_cpu(int count, int threads) {
    test_support::IsolatedEnvironment environment;
    test_support::SimulatedSdk sdk(environment);
    sdk.set_option("boot_delay_ms", "0");
    sdk.set_option("engine_threads", QString::number(threads));
    UsageCpu cpu;
    cpu.running = open_fleet(sdk, count);
    if (cpu.running == 0) return cpu;
    sdk.set_option("adb_latency_ms", "50");
    const IdleProcesses desktop(kDesktopProcesses - host_processes());
    const QString records = paths::launch_records(), aside = records + QStringLiteral(".aside");
    const auto caches = std::make_shared<SdkCaches>();
    int running = 0, measured = 0;
    const auto driver_refresh = [&] {
        running = measured = 0;
        for (const Device& device : AndroidSdk(sdk.root(), caches).devices()) {
            running += device.running();
            measured += device.cpu_percent.has_value();
        }
        return running;
    };
    constexpr int kRounds = 20;
    cpu.fine = true;
    for (int round = 0; round <= kRounds; ++round)
        for (const bool by_veltrane : {false, true}) {
            if (!QFile::rename(by_veltrane ? aside : records, by_veltrane ? records : aside)) {
                std::fprintf(stderr, "fleet_bench: the launch records could not be moved\n");
                cpu.fine = false;
                return cpu;
            }
            const Measured refresh = measure(sdk, 1, driver_refresh);
            cpu.fine = cpu.fine && running == cpu.running && measured == (by_veltrane ? cpu.running : 0);
            // The first round starts adb's server's and the caches' work.
            if (round > 0) (by_veltrane ? cpu.by_veltrane_ms : cpu.elsewhere_ms) += refresh.own_cpu_ms / kRounds;
        }
    cpu.processes = host_processes();
    return cpu;
}

// The simulated engine is one thread; the real one keeps dozens, each of
// which may start a child, so that its family's lists cost more.
int usage(int count) {
    const UsageCpu one = usage_cpu(count, 0), many = usage_cpu(count, 48);
    std::printf(
        "CPU of the driver per steady refresh of %s, 50 ms per request (mean of 20), about %d processes "
        "on the host\n",
        qPrintable(running_text(one.running, count)), kDesktopProcesses);
    std::printf("                                         engine of 1 thread   engines of 49 threads\n");
    std::printf("  started elsewhere                      %6.1f ms            %6.1f ms\n", one.elsewhere_ms, many.elsewhere_ms);
    std::printf("  started by Veltrane (CPU and memory)   %6.1f ms            %6.1f ms\n", one.by_veltrane_ms,
                many.by_veltrane_ms);
    const double ratio = one.by_veltrane_ms / one.elsewhere_ms, many_ratio = many.by_veltrane_ms / many.elsewhere_ms;
    std::printf("  started by Veltrane against elsewhere  %5.2fx %-7s        %5.2fx %-7s  target <= 1.2x%s\n", ratio,
                ratio <= 1.2 ? "met" : "NOT MET", many_ratio, many_ratio <= 1.2 ? "met" : "NOT MET",
                one.fine && many.fine && one.running == many.running ? "" : "  [FAILED: not all running and measured]");
    return one.fine && many.fine ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int count = arguments.value(2).toInt();
    if (arguments.size() > 3) driver_settings().tool_concurrency = arguments[3].toInt();
    if (arguments.value(1) == "refresh" && count > 0) return refresh(count);
    if (arguments.value(1) == "open" && count > 0) return open(count);
    if (arguments.value(1) == "devices" && count > 0) return devices(count);
    if (arguments.value(1) == "devices-floor") return devices_floor();
    if (arguments.value(1) == "usage" && count > 0) return usage(count);
    std::fputs("usage: fleet_bench refresh|open|devices|usage N, or fleet_bench devices-floor\n", stderr);
    return 2;
}
