#include "snapshots.h"

#include "android_sdk.h"
#include "emulator_console.h"
#include "paths.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace veltrane {

namespace {

// A save writes the guest's whole memory: it takes a while on a slow disk.
constexpr int kSnapshotLimit = 180;

QString snapshots_folder(const QString& avd) { return paths::join(AndroidSdk::avd_folder(avd), QStringLiteral("snapshots")); }

QString snapshot_folder(const QString& avd, const QString& snapshot) {
    return paths::join(snapshots_folder(avd), snapshot);
}

qint64 bytes_in(const QString& folder) {
    qint64 total = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) total += files.nextFileInfo().size();
    return total;
}

}  // namespace

QList<Snapshot> Snapshots::list(const QString& avd) {
    QList<Snapshot> snapshots;
    const QDir folder(snapshots_folder(avd));
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QFileInfo record(paths::join(entry.filePath(), QStringLiteral("snapshot.pb")));
        snapshots << Snapshot{entry.fileName(), (record.exists() ? record : entry).lastModified(), bytes_in(entry.filePath())};
    }
    return snapshots;
}

bool Snapshots::has(const QString& avd, const QString& snapshot) {
    return QFileInfo(snapshot_folder(avd, snapshot)).isDir();
}

void Snapshots::require(const QString& avd, const QString& snapshot) {
    validate_snapshot_name(snapshot);
    if (!has(avd, snapshot)) throw VeltraneError(tr("%1 has no snapshot named %2.").arg(avd, snapshot));
}

std::optional<int> Snapshots::console_port(const QString& avd) const {
    const auto running = sdk_.running_emulators();
    const auto found = running.constFind(avd);
    if (found == running.constEnd()) return std::nullopt;
    return emulator_console::port_of(found->serial);
}

int Snapshots::running_console_port(const QString& avd) const {
    const auto port = console_port(avd);
    if (!port) throw VeltraneError(tr("%1 is not running.").arg(avd));
    return *port;
}

void Snapshots::ask(int port, const QString& action, const QString& snapshot) const {
    emulator_console::command(port, QStringLiteral("avd snapshot %1 %2").arg(action, snapshot), kSnapshotLimit);
}

void Snapshots::save(const QString& avd, const QString& snapshot) const {
    validate_snapshot_name(snapshot);
    ask(running_console_port(avd), QStringLiteral("save"), snapshot);
}

void Snapshots::load(const QString& avd, const QString& snapshot) const {
    validate_snapshot_name(snapshot);
    ask(running_console_port(avd), QStringLiteral("load"), snapshot);
}

void Snapshots::remove(const QString& avd, const QString& snapshot) const {
    validate_snapshot_name(snapshot);
    if (const auto port = console_port(avd)) return ask(*port, QStringLiteral("delete"), snapshot);
    // Launched but not listed by adb yet: its emulator may be reading the files.
    if (sdk_.is_running(avd)) throw VeltraneError(tr("%1 is starting. Try again once it runs.").arg(avd));
    require(avd, snapshot);
    if (!QDir(snapshot_folder(avd, snapshot)).removeRecursively())
        throw VeltraneError(tr("The snapshot %1 of %2 could not be deleted completely: %3")
                                .arg(snapshot, avd, QDir::toNativeSeparators(snapshot_folder(avd, snapshot))));
}

}  // namespace veltrane
