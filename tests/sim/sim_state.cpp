/*
 * Keeps the state that the simulated tools share. Each tool runs as its own process, so everything
 * lives in files: options, one record per running emulator, and logs that are only appended to,
 * all under the folder named by VELTRANE_SIM_STATE. An emulator's record is written whole under
 * its port, and listing the emulators also deletes records whose process has ended. AVDs are
 * looked up separately, from the ini files in the AVD home.
 */
#include "sim_state.h"

#include "sim_process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sim {

// Ends the process with code 2 when the variable is unset, so code that may run without it must
// test for it first, as main() does before logging.
QString state_dir() {
    const QString dir = qEnvironmentVariable("VELTRANE_SIM_STATE");
    if (dir.isEmpty()) {
        std::fputs("simulated SDK: VELTRANE_SIM_STATE is not set\n", stderr);
        std::exit(2);
    }
    QDir().mkpath(dir);
    return dir;
}

// A missing or unreadable file gives an empty map, the same as an empty file. Only the first "="
// splits, so "a=b=c" gives "b=c" for "a"; lines without a key are skipped, and a repeated key
// keeps its last value.
QMap<QString, QString> read_ini(const QString& path) {
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return values;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return values;
}

// Global options come first, then the AVD's own "sim." keys over them. With memory_mb=64 in
// options.ini and sim.memory_mb=256 in config.ini, that AVD gets 256.
Options Options::load(const QString& avd_folder) {
    Options options;
    options.values_ = read_ini(state_dir() + QStringLiteral("/options.ini"));
    if (!avd_folder.isEmpty()) {
        const auto config = read_ini(avd_folder + QStringLiteral("/config.ini"));
        for (auto it = config.begin(); it != config.end(); ++it)
            if (it.key().startsWith(QLatin1String("sim."))) options.values_.insert(it.key().mid(4), it.value());
    }
    return options;
}

// The fallback serves only a missing key; a key present with an empty value returns the empty
// text.
QString Options::text(const QString& key, const QString& fallback) const { return values_.value(key, fallback); }

// A missing key and a value that is not a whole number, such as "12x", both give the fallback.
int Options::number(const QString& key, int fallback) const {
    bool ok = false;
    const int value = values_.value(key).toInt(&ok);
    return ok ? value : fallback;
}

// Only the exact text "true" switches a flag on; "1" and "True" leave it off.
bool Options::flag(const QString& key) const { return values_.value(key) == QLatin1String("true"); }

bool Options::has(const QString& key) const { return values_.contains(key); }

QString emulator_record_path(int port) { return state_dir() + QStringLiteral("/emulators/%1.ini").arg(port); }

// Reading also cleans up: an emulator that was killed leaves its record behind, and the next
// listing removes it. A record without a valid pid reads as 0, counts as ended and is deleted too.
QList<Emulator> live_emulators() {
    QList<Emulator> emulators;
    const QDir dir(state_dir() + QStringLiteral("/emulators"));
    for (const QString& file : dir.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
        const auto values = read_ini(dir.filePath(file));
        Emulator emulator;
        emulator.name = values.value(QStringLiteral("name"));
        emulator.port = values.value(QStringLiteral("port")).toInt();
        emulator.pid = values.value(QStringLiteral("pid")).toLongLong();
        emulator.started_ms = values.value(QStringLiteral("started_ms")).toLongLong();
        emulator.avd_folder = values.value(QStringLiteral("avd_folder"));
        emulator.proxy = values.value(QStringLiteral("proxy"));
        emulator.stopping = values.value(QStringLiteral("stopping")) == QLatin1String("1");
        emulator.first_boot_ms = values.value(QStringLiteral("first_boot_ms")).toLongLong();
        emulator.time_zone = values.value(QStringLiteral("time_zone"));
        emulator.net_speed = values.value(QStringLiteral("net_speed"));
        emulator.net_delay = values.value(QStringLiteral("net_delay"));
        emulator.location = values.value(QStringLiteral("location"));
        if (process_alive(emulator.pid)) emulators.append(emulator);
        else QFile::remove(dir.filePath(file));
    }
    // The folder listing sorts names as text, which would put 10000.ini before 5554.ini, so the
    // ports are compared as numbers.
    std::sort(emulators.begin(), emulators.end(), [](const Emulator& a, const Emulator& b) { return a.port < b.port; });
    return emulators;
}

// QSaveFile puts the new record in place only on commit, so another process reads the old or the
// new one. A half-written record could lack its pid, and live_emulators() would delete it. Key
// names must match those read there.
void write_emulator(const Emulator& emulator) {
    QDir().mkpath(state_dir() + QStringLiteral("/emulators"));
    QSaveFile file(emulator_record_path(emulator.port));
    file.open(QIODevice::WriteOnly);
    // Each arg() call fills the lowest markers left, so the calls must follow the numbering; %10
    // to %12 are read as two-digit markers.
    file.write(QStringLiteral("name=%1\nport=%2\npid=%3\nstarted_ms=%4\navd_folder=%5\nproxy=%6\nstopping=%7\n"
                              "first_boot_ms=%8\ntime_zone=%9\nnet_speed=%10\nnet_delay=%11\nlocation=%12\n")
                   .arg(emulator.name)
                   .arg(emulator.port)
                   .arg(emulator.pid)
                   .arg(emulator.started_ms)
                   .arg(emulator.avd_folder, emulator.proxy)
                   .arg(emulator.stopping ? 1 : 0)
                   .arg(emulator.first_boot_ms)
                   .arg(emulator.time_zone, emulator.net_speed, emulator.net_delay, emulator.location)
                   .toUtf8());
    file.commit();
}

void remove_emulator(int port) { QFile::remove(emulator_record_path(port)); }

QString emulator_starts_path() { return state_dir() + QStringLiteral("/emulator_starts.log"); }

// Tabs keep arguments that contain spaces apart, with one line for each start.
void record_emulator_start(const QStringList& arguments) {
    QFile file(emulator_starts_path());
    if (file.open(QIODevice::Append)) file.write((arguments.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
}

QString launches_path() { return state_dir() + QStringLiteral("/launches.log"); }

QString avd_home() {
    QString home = qEnvironmentVariable("ANDROID_AVD_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.android/avd");
    return home;
}

// The path in NAME.ini wins, so an AVD folder may lie elsewhere. An unknown name still gets the
// default path; nothing here checks that it exists.
QString avd_folder(const QString& name) {
    const auto ini = read_ini(avd_home() + QLatin1Char('/') + name + QStringLiteral(".ini"));
    const QString path = ini.value(QStringLiteral("path"));
    return path.isEmpty() ? avd_home() + QLatin1Char('/') + name + QStringLiteral(".avd") : path;
}

// An AVD counts by its ini file alone, even if its folder is gone; chopped(4) turns "Lab_03.ini"
// into "Lab_03".
QStringList avd_names() {
    QStringList names;
    for (const QString& file : QDir(avd_home()).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name))
        names << file.chopped(4);
    return names;
}

// Wall-clock time, so that values from different processes can be compared.
qint64 now_ms() { return QDateTime::currentMSecsSinceEpoch(); }

void sleep_ms(int milliseconds) {
    // A negative count cast to ulong would become a very long wait.
    if (milliseconds > 0) QThread::msleep(ulong(milliseconds));
}

QString tool_starts_path() { return state_dir() + QStringLiteral("/tool_starts.log"); }

void log_start(const QString& tool, const Options& options) {
    if (!options.flag(QStringLiteral("log_starts"))) return;
    QFile file(tool_starts_path());
    if (file.open(QIODevice::Append)) file.write((tool + QLatin1Char('\n')).toUtf8());
}

// Must run before a tool changes anything, since a match ends the process with code 1. The pattern
// is plain text sought in the tool name and arguments joined by spaces: "--licenses" hits
// "sdkmanager --sdk_root=/sdk --licenses".
void apply_injected_failure(const QString& tool, const QStringList& arguments, const Options& options) {
    const QString pattern = options.text(QStringLiteral("fail"));
    // An empty pattern would be found in every command line, so it has to mean no failure.
    if (pattern.isEmpty()) return;
    const QString line = (QStringList{tool} + arguments).join(QLatin1Char(' '));
    if (!line.contains(pattern)) return;
    const QString message = options.text(QStringLiteral("fail_message"), QStringLiteral("error: injected failure"));
    std::fputs(qPrintable(message + QLatin1Char('\n')), stderr);
    std::exit(1);
}

}  // namespace sim
