// Shared state of the simulated Android SDK tools: files under the folder
// named by VELTRANE_SIM_STATE, so that separate tool processes agree and
// tests can inspect and inject.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace sim {

// Exits the process with a message when VELTRANE_SIM_STATE is not set.
QString state_dir();

// key=value lines, keys and values trimmed; a later key wins.
QMap<QString, QString> read_ini(const QString& path);

// Options: STATE/options.ini, overridden per AVD by "sim.KEY" in config.ini.
class Options {
public:
    static Options load(const QString& avd_folder = QString());
    QString text(const QString& key, const QString& fallback = QString()) const;
    int number(const QString& key, int fallback) const;
    bool flag(const QString& key) const;
    bool has(const QString& key) const;

private:
    QMap<QString, QString> values_;
};

// One running simulated emulator, as STATE/emulators/PORT.ini records it.
struct Emulator {
    QString name;
    int port = 0;
    qint64 pid = 0;
    qint64 started_ms = 0;
    QString avd_folder;
    QString proxy;
    bool stopping = false;  // killed through its console, not yet gone: adb lists it offline
    // The guest's ro.runtime.firstboot: when it booted afresh, or what the
    // snapshot it loaded recorded.
    qint64 first_boot_ms = 0;
    // Where it seems to be: -timezone at its start (the guest's
    // persist.sys.timezone), its network (-netspeed/-netdelay, then the
    // console's "network speed|delay"), and the console's last "geo fix"
    // as "LONGITUDE LATITUDE [ALTITUDE]"; empty: none given.
    QString time_zone;
    QString net_speed;
    QString net_delay;
    QString location;
    int rotation = 0;  // quarter turns from portrait, by the console's rotate
    QString serial() const { return QStringLiteral("emulator-%1").arg(port); }
};

QList<Emulator> live_emulators();  // drops records of processes that are gone
void write_emulator(const Emulator& emulator);
void remove_emulator(int port);
QString emulator_record_path(int port);

// Every emulator command line that starts an AVD, one line each, its
// arguments separated by tabs, so that tests can check the options.
QString emulator_starts_path();
void record_emulator_start(const QStringList& arguments);

// The simulated adb's log of am / monkey calls, one line each, so that
// tests can assert what was launched.
QString launches_path();

// The AVD home the tools use: ANDROID_AVD_HOME, else ~/.android/avd.
QString avd_home();
// The folder of an AVD: path= of NAME.ini, else AVD home/NAME.avd.
QString avd_folder(const QString& name);
// Names of AVDs (NAME.ini files) in the AVD home, sorted.
QStringList avd_names();

qint64 now_ms();
void sleep_ms(int milliseconds);

// With the "log_starts" option, each simulated tool process adds a line to
// STATE/tool_starts.log, so that benchmarks count the processes a job starts.
QString tool_starts_path();
void log_start(const QString& tool, const Options& options);

// Fails this tool call when the "fail" option matches its command line.
void apply_injected_failure(const QString& tool, const QStringList& arguments, const Options& options);

}  // namespace sim
