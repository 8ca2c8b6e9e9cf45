// Fleet benchmarks on the simulated SDK with real simulated emulators:
//   fleet_bench refresh N [BOUND]   refresh job with N running devices, 50 ms
//                             per adb call, concurrent against one at a time
//   fleet_bench open N        open_count(N) on an SDK without AVDs, against
//                             the floor of N x the 3 s survival wait
#include "android_sdk.h"
#include "bench_clock.h"
#include "driver_settings.h"
#include "simulated_sdk.h"

#include <QCoreApplication>

#include <cstdio>

using namespace veltrane;

namespace {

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
    const AndroidSdk android(sdk.root());
    const int bound = driver_settings().tool_concurrency;
    int running = 0;
    const double concurrent = seconds_for([&] {
        for (const Device& device : android.devices()) running += device.running();
    });
    driver_settings().tool_concurrency = 1;
    const double serial = seconds_for([&] { AndroidSdk(sdk.root()).devices(); });
    std::printf("refresh %2d running, 50 ms/adb call   concurrent (%d) %.2f s   one at a time %.2f s   %.1fx   [%d Running]\n",
                count, bound, concurrent, serial, serial / concurrent, running);
    return running == count ? 0 : 1;
}

int open(int count) {
    test_support::IsolatedEnvironment environment;
    test_support::SimulatedSdk sdk(environment);
    AndroidSdk::OpenRequest request;
    request.target = count;
    request.image = "system-images;android-35;google_apis_playstore;x86_64";
    request.profile = "pixel_7";
    AndroidSdk::Opened opened;
    const double took = seconds_for([&] { opened = AndroidSdk(sdk.root()).open_count(request); });
    const double floor = count * double(driver_settings().launch_check_delay.count()) / 1000.0;
    std::printf("open_count(%d)   %.2f s   floor %.0f s   +%.1f %%   [%d started]\n", count, took, floor,
                100.0 * (took - floor) / floor, int(opened.started.size()));
    return opened.total == count ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int count = arguments.value(2).toInt();
    if (arguments.size() > 3) driver_settings().tool_concurrency = arguments[3].toInt();
    if (arguments.value(1) == "refresh" && count > 0) return refresh(count);
    if (arguments.value(1) == "open" && count > 0) return open(count);
    std::fputs("usage: fleet_bench refresh|open N\n", stderr);
    return 2;
}
