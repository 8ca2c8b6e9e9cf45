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
    QDateTime date;    // when snapshot.pb (else the folder) was last written
    qint64 size = 0;   // bytes of its files, none through a link
    QString unusable;  // why it cannot be loaded or saved over, when it cannot

    bool usable() const { return unusable.isEmpty(); }
};

class Snapshots {
    Q_DECLARE_TR_FUNCTIONS(Snapshots)
public:
    explicit Snapshots(const AndroidSdk& sdk) : sdk_(sdk) {}

    // The AVD's snapshots by name; none when it has no snapshots folder. A
    // folder whose name breaks the naming rule, and a link, are listed as
    // unusable: a link may point outside the AVD, so it is never followed.
    static QList<Snapshot> list(const QString& avd);
    // Whether the AVD has a usable snapshot of that name.
    static bool has(const QString& avd, const QString& snapshot);
    // Whether it has anything of that name that delete would remove.
    static bool has_entry(const QString& avd, const QString& snapshot);
    // Raises VeltraneError for a name that breaks the naming rule, or
    // "Lab_02 has no snapshot named Base." for one the AVD lacks.
    static void require(const QString& avd, const QString& snapshot);

    // The running emulator's state saved under the name, replacing a
    // snapshot of that name, or loaded from it. The console's refusal is
    // the VeltraneError's sentence.
    void save(const QString& avd, const QString& snapshot) const;
    void load(const QString& avd, const QString& snapshot) const;
    // Through the console while the emulator runs, else as files. A link
    // of that name goes as a link, whether the emulator runs or not.
    void remove(const QString& avd, const QString& snapshot) const;

private:
    // The console port of the AVD's running emulator, or nothing when adb
    // does not list it.
    std::optional<int> console_port(const QString& avd) const;
    int running_console_port(const QString& avd) const;
    void ask(int port, const QString& action, const QString& snapshot) const;
    // Removes a link of that name; whether there was one.
    static bool remove_link(const QString& avd, const QString& snapshot);

    const AndroidSdk& sdk_;
};

}  // namespace veltrane
