#include "simulated_sdk.h"

#include "ports.h"
#include "sim_state.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

namespace test_support {

namespace {

void end_process(qint64 pid) {
#ifdef Q_OS_WIN
    if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
    }
#else
    ::kill(pid_t(pid), SIGTERM);
#endif
}

}  // namespace

SimulatedSdk::SimulatedSdk(const IsolatedEnvironment& environment, const sim::SdkLayout& layout, const QString& relative_root)
    : root_(environment.path(relative_root)),
      state_(environment.path(QStringLiteral("sim-state"))),
      avd_home_(environment.path(QStringLiteral("home/.android/avd"))) {
    qputenv("VELTRANE_SIM_STATE", state_.toUtf8());
    QDir().mkpath(state_);
    QDir().mkpath(avd_home_);
    if (!sim::lay_out_sdk(root_, QStringLiteral(ANDROID_SIM), layout)) qFatal("cannot lay out the simulated SDK");
}

SimulatedSdk::~SimulatedSdk() {
    QProcess::execute(tool(QStringLiteral("platform-tools/adb")), {QStringLiteral("kill-server")});
    const QList<sim::Emulator> emulators = sim::live_emulators();
    for (const sim::Emulator& emulator : emulators) end_process(emulator.pid);
    if (!QTest::qWaitFor([] { return sim::live_emulators().isEmpty(); }, 5000))
        qWarning("simulated emulators still running after the test");
}

void SimulatedSdk::add_avd(const QString& name, const QString& image, const QMap<QString, QString>& extra_config) const {
    sim::write_avd(avd_home_, name, image, QStringLiteral("pixel_7"), extra_config);
}

void SimulatedSdk::set_option(const QString& key, const QString& value) const { sim::set_option(state_, key, value); }

void SimulatedSdk::set_avd_option(const QString& name, const QString& key, const QString& value) const {
    QFile config(QDir(avd_home_).filePath(name + QStringLiteral(".avd/config.ini")));
    if (!config.open(QIODevice::Append)) qFatal("Cannot write %s", qUtf8Printable(config.fileName()));
    config.write(QStringLiteral("\nsim.%1=%2\n").arg(key, value).toUtf8());
}

int SimulatedSdk::start_emulator(const QString& name, int from_port, const QStringList& options) const {
    const int port = free_console_port(from_port);
    QProcess emulator;
    emulator.setProgram(tool(QStringLiteral("emulator/emulator")));
    emulator.setArguments(QStringList{QStringLiteral("-avd"), name, QStringLiteral("-port"), QString::number(port)} + options);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ANDROID_AVD_HOME"), avd_home_);
    environment.insert(QStringLiteral("ANDROID_SDK_ROOT"), root_);
    emulator.setProcessEnvironment(environment);
    emulator.setStandardInputFile(QProcess::nullDevice());
    emulator.setStandardOutputFile(QDir(state_).filePath(name + QStringLiteral(".log")));
    if (!emulator.startDetached()) return 0;
    // Under wine the launcher and then its engine each take seconds to
    // start on a busy machine.
    const bool up = QTest::qWaitFor([&] { return running().contains(name); }, 20000);
    return up ? port : 0;
}

QMap<QString, QString> SimulatedSdk::running() const {
    QMap<QString, QString> serials;
    for (const sim::Emulator& emulator : sim::live_emulators()) serials.insert(emulator.name, emulator.serial());
    return serials;
}

namespace {

// Tab-separated lines of a log the simulated tools keep.
QList<QStringList> logged(const QString& path) {
    QList<QStringList> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.split(QLatin1Char('\t'));
    return lines;
}

}  // namespace

QList<QStringList> SimulatedSdk::launches() const { return logged(sim::launches_path()); }

QList<QStringList> SimulatedSdk::emulator_starts() const { return logged(sim::emulator_starts_path()); }

QList<QStringList> SimulatedSdk::installs() const { return logged(state_ + QStringLiteral("/installs.log")); }

QByteArray started_emulator_log(const IsolatedEnvironment& environment, const QString& name) {
    QByteArray log;
    const bool reached = QTest::qWaitFor(
        [&] {
            QFile file(environment.path(QStringLiteral("localappdata/Veltrane/logs/%1.log").arg(name)));
            log = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return log.contains("Android console listening on port");
        },
        10000);
    if (!reached) qWarning("%s never reached its console", qPrintable(name));
    return log;
}

// The product's own rule, so that a test and the driver agree on which
// pairs are free.
int free_console_port(int from) {
    for (int port = from; port < 5682; port += 2)
        if (veltrane::platform::loopback_pair_free(port)) return port;
    return 0;
}

void kill_emulator(const QString& name) {
    qint64 pid = 0;
    for (const sim::Emulator& emulator : sim::live_emulators())
        if (emulator.name == name) pid = emulator.pid;
    QVERIFY(pid > 0);
    QVERIFY(kill_process(pid));
}

}  // namespace test_support
