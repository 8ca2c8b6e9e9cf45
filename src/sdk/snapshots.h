// The saved states of an AVD's emulator: one folder each under snapshots/
// in the AVD's folder. A running emulator saves, loads and deletes them
// through its console; a stopped AVD's are deleted as files.
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace veltrane {

class AndroidSdk;

struct Snapshot {
    QString name;
    QDateTime date;   // when snapshot.pb (else the folder) was last written
    qint64 size = 0;  // bytes of its files
};

class Snapshots {
    Q_DECLARE_TR_FUNCTIONS(Snapshots)
public:
    explicit Snapshots(const AndroidSdk& sdk) : sdk_(sdk) {}

    // The AVD's snapshots by name; none when it has no snapshots folder.
    static QList<Snapshot> list(const QString& avd);
    static bool has(const QString& avd, const QString& snapshot);
    // Raises VeltraneError for a name that breaks the naming rule, or
    // "Lab_02 has no snapshot named Base." for one the AVD lacks.
    static void require(const QString& avd, const QString& snapshot);

    // The running emulator's state saved under the name, replacing a
    // snapshot of that name, or loaded from it. The console's refusal is
    // the VeltraneError's sentence.
    void save(const QString& avd, const QString& snapshot) const;
    void load(const QString& avd, const QString& snapshot) const;
    // Through the console while the emulator runs, else as files.
    void remove(const QString& avd, const QString& snapshot) const;

private:
    // The console port of the AVD's running emulator, or nothing when adb
    // does not list it.
    std::optional<int> console_port(const QString& avd) const;
    int running_console_port(const QString& avd) const;
    void ask(int port, const QString& action, const QString& snapshot) const;

    const AndroidSdk& sdk_;
};

}  // namespace veltrane
