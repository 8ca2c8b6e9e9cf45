#include "snapshots.h"

#include "android_sdk.h"
#include "emulator_console.h"
#include "paths.h"
#include "removal.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QDir>
#include <QFileInfo>

namespace veltrane {

namespace {

// A save writes the guest's whole memory: it takes a while on a slow disk.
constexpr int kSnapshotLimit = 180;

QString snapshots_folder(const QString& avd) { return paths::join(AndroidSdk::avd_folder(avd), QStringLiteral("snapshots")); }

QString snapshot_folder(const QString& avd, const QString& snapshot) { return paths::join(snapshots_folder(avd), snapshot); }

// Why the folder cannot be used as a snapshot, or nothing.
QString unusable(const QFileInfo& entry) {
    if (is_link(entry.filePath())) return Snapshots::tr("it is a link, which is never followed; it can only be deleted");
    try {
        validate_snapshot_name(entry.fileName());
    } catch (const VeltraneError&) {
        return Snapshots::tr("its name breaks the naming rule, so no command can name it");
    }
    return {};
}

QString link_refusal(const QString& avd, const QString& snapshot) {
    return Snapshots::tr("The snapshot %1 of %2 is a link, which is never followed; it can only be deleted.").arg(snapshot, avd);
}

}  // namespace

QList<Snapshot> Snapshots::list(const QString& avd) {
    QList<Snapshot> snapshots;
    const QDir folder(snapshots_folder(avd));
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        const bool link = is_link(entry.filePath());
        if (!entry.isDir() && !link) continue;
        const QFileInfo record(paths::join(entry.filePath(), QStringLiteral("snapshot.pb")));
        const QFileInfo dated = !link && record.exists() ? record : entry;
        snapshots << Snapshot{entry.fileName(), dated.lastModified(), bytes_in(entry.filePath()), unusable(entry)};
    }
    return snapshots;
}

bool Snapshots::has(const QString& avd, const QString& snapshot) {
    const QString folder = snapshot_folder(avd, snapshot);
    return QFileInfo(folder).isDir() && !is_link(folder);
}

bool Snapshots::has_entry(const QString& avd, const QString& snapshot) {
    const QString folder = snapshot_folder(avd, snapshot);
    return QFileInfo(folder).isDir() || is_link(folder);
}

void Snapshots::require(const QString& avd, const QString& snapshot) {
    validate_snapshot_name(snapshot);
    if (is_link(snapshot_folder(avd, snapshot))) throw VeltraneError(link_refusal(avd, snapshot));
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
    const int port = running_console_port(avd);
    // The emulator would write its state where the link points: the link goes, the state is saved in the AVD.
    remove_link(avd, snapshot);
    ask(port, QStringLiteral("save"), snapshot);
}

void Snapshots::load(const QString& avd, const QString& snapshot) const {
    validate_snapshot_name(snapshot);
    if (is_link(snapshot_folder(avd, snapshot))) throw VeltraneError(link_refusal(avd, snapshot));
    ask(running_console_port(avd), QStringLiteral("load"), snapshot);
}

void Snapshots::remove(const QString& avd, const QString& snapshot) const {
    validate_snapshot_name(snapshot);
    if (remove_link(avd, snapshot)) return;
    if (const auto port = console_port(avd)) return ask(*port, QStringLiteral("delete"), snapshot);
    // Launched but not listed by adb yet: its emulator may be reading the files.
    if (sdk_.is_running(avd)) throw VeltraneError(tr("%1 is starting. Try again once it runs.").arg(avd));
    require(avd, snapshot);
    if (const auto reason = remove_folder(snapshot_folder(avd, snapshot)))
        throw VeltraneError(tr("The snapshot %1 of %2 could not be deleted completely: %3.").arg(snapshot, avd, *reason));
}

bool Snapshots::remove_link(const QString& avd, const QString& snapshot) {
    const QString folder = snapshot_folder(avd, snapshot);
    if (!is_link(folder)) return false;
    if (const auto reason = remove_folder(folder))
        throw VeltraneError(tr("The link %1 could not be deleted: %2.").arg(QDir::toNativeSeparators(folder), *reason));
    return true;
}

}  // namespace veltrane
