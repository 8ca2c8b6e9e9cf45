// The simulator under its own name: lays out an SDK, or a demo fleet.
//   android_sim layout ROOT [--no-cmdline-tools] [--no-image] [--older-image] [--non-play-image]
//   android_sim demo FOLDER   (HOME, APPDATA, LOCALAPPDATA and VELTRANE_SIM_STATE set by the caller)
#include "sim_layout.h"
#include "sim_state.h"
#include "sim_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

namespace sim {

namespace {

int usage() {
    err(
        QStringLiteral("usage: android_sim layout ROOT [--no-cmdline-tools] [--no-image] [--older-image] [--non-play-image]\n"
                       "       android_sim demo FOLDER\n"));
    return 2;
}

bool pair_free(int port) {
    QTcpServer console, adb;
    return console.listen(QHostAddress::LocalHost, quint16(port)) && adb.listen(QHostAddress::LocalHost, quint16(port + 1));
}

// Starts an emulator that outlives this helper, as the window would.
bool start_detached(const QString& sdk, const QString& name, const QString& log) {
    int port = 5554;
    while (port < 5682 && !pair_free(port)) port += 2;
    QProcess emulator;
    emulator.setProgram(sdk + QStringLiteral("/emulator/emulator"));
    emulator.setArguments({QStringLiteral("-avd"), name, QStringLiteral("-port"), QString::number(port)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ANDROID_SDK_ROOT"), sdk);
    emulator.setProcessEnvironment(environment);
    emulator.setStandardInputFile(QProcess::nullDevice());
    emulator.setStandardOutputFile(log);
    emulator.setStandardErrorFile(log, QIODevice::Append);
    if (!emulator.startDetached()) return false;
    // The next start must not pick the same pair.
    for (int waited = 0; waited < 5000 && pair_free(port); waited += 20) sleep_ms(20);
    return !pair_free(port);
}

int demo(const QString& program, const QString& folder) {
    const QString sdk = folder + QStringLiteral("/sdk");
    SdkLayout layout;
    layout.older_play_image = true;
    layout.non_play_image = true;
    if (!lay_out_sdk(sdk, program, layout)) return 1;
    const QString avds = avd_home();
    write_avd(avds, QStringLiteral("Pixel_Play_01"), PLAY_IMAGE, QStringLiteral("pixel_7"),
              {{"sim.memory_mb", "256"}, {"sim.cpu_percent", "5"}});
    for (const char* name : {"Pixel_Play_02", "Pixel_Play_03"}) write_avd(avds, name, PLAY_IMAGE);
    write_avd(avds, QStringLiteral("Tablet_Play_34"), OLDER_PLAY_IMAGE, QStringLiteral("pixel_tablet"));
    write_avd(avds, QStringLiteral("Work_NoPlay"), NON_PLAY_IMAGE);
    write_avd(avds, QStringLiteral("Legacy_Missing"), QStringLiteral("system-images;android-30;google_apis_playstore;x86_64"),
              QStringLiteral("pixel_2"));
    write_avd(avds, QStringLiteral("Slow_Boot"), PLAY_IMAGE, QStringLiteral("pixel_6"), {{"sim.boot_delay_ms", "45000"}});
    QStringList lab;
    for (int number = 1; number <= 10; ++number) {
        lab << QStringLiteral("Lab_%1").arg(number, 2, 10, QLatin1Char('0'));
        write_avd(avds, lab.last(), PLAY_IMAGE, QStringLiteral("pixel_7"),
                  {{"sim.memory_mb", QString::number(64 + number % 4 * 32)}});
    }
    // As real emulators, each is offline in adb for its first seconds.
    set_option(state_dir(), QStringLiteral("online_delay_ms"), QStringLiteral("2000"));
    // Light enough for a dozen on two cores, yet the CPU and memory columns
    // and the log panel have something to show.
    set_option(state_dir(), QStringLiteral("memory_mb"), QStringLiteral("64"));
    set_option(state_dir(), QStringLiteral("cpu_percent"), QStringLiteral("2"));
    set_option(state_dir(), QStringLiteral("log_interval_ms"), QStringLiteral("3000"));

    const QString settings = qEnvironmentVariable("APPDATA") + QStringLiteral("/Veltrane/settings.json");
    QDir().mkpath(QFileInfo(settings).absolutePath());
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(QStringLiteral("{\n  \"sdk\": \"%1\",\n  \"proxies\": {\n    \"Pixel_Play_02\": \"127.0.0.1:3128\",\n"
                              "    \"Lab_03\": \"10.8.0.3:3128\",\n    \"Lab_04\": \"10.8.0.4:3128\"\n  }\n}")
                   .arg(sdk)
                   .toUtf8());
    file.close();

    QDir().mkpath(folder + QStringLiteral("/logs"));
    // Started by someone else; the demo script starts Lab_01 to Lab_06 through Veltrane.
    for (const QString& name : QStringList{"Pixel_Play_01", "Slow_Boot"})
        if (!start_detached(sdk, name, folder + QStringLiteral("/logs/") + name + QStringLiteral(".log"))) return 1;
    return 0;
}

}  // namespace

int helper_main(const QString& program, const QStringList& arguments) {
    const QString self = QFileInfo(program).absoluteFilePath();
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("layout")) {
        SdkLayout layout;
        for (const QString& option : arguments.mid(2)) {
            if (option == QLatin1String("--no-cmdline-tools")) layout.command_line_tools = false;
            else if (option == QLatin1String("--no-image")) layout.play_image = false;
            else if (option == QLatin1String("--older-image")) layout.older_play_image = true;
            else if (option == QLatin1String("--non-play-image")) layout.non_play_image = true;
            else return usage();
        }
        return lay_out_sdk(arguments[1], self, layout) ? 0 : 1;
    }
    if (arguments.size() == 2 && arguments[0] == QLatin1String("demo")) return demo(self, arguments[1]);
    return usage();
}

}  // namespace sim
