#include "avd_files.h"

#include "bounded_file.h"
#include "config_file.h"
#include "paths.h"
#include "removal.h"
#include "saved_file.h"
#include "sdk_environment.h"
#include "validators.h"
#include "veltrane_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

namespace veltrane {

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

QByteArray read_file(const QString& path) {
    BoundedFile file(path);
    const auto contents = file.read_all();
    if (!contents) throw VeltraneError(AvdFiles::tr("Could not read %1: %2.").arg(shown(path), file.reason()));
    return *contents;
}

// A link in the file's place is replaced, not written through.
void write_file(const QString& path, const QByteArray& contents) {
    if (const auto reason = replace_user_file(path, contents))
        throw VeltraneError(AvdFiles::tr("Could not write %1: %2.").arg(shown(path), *reason));
}

// The emulator makes lock files and its hardware file afresh at every start.
bool left_behind(const QString& file_name) {
    return file_name.endsWith(QLatin1String(".lock")) || file_name.startsWith(QLatin1String("hardware-qemu.ini"));
}

void copy_folder(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) throw VeltraneError(AvdFiles::tr("Could not create the folder %1.").arg(shown(to)));
    QDirIterator entries(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(entry.filePath()));
        if (entry.isDir()) {
            if (!QDir().mkpath(target)) throw VeltraneError(AvdFiles::tr("Could not create the folder %1.").arg(shown(target)));
        } else if (!left_behind(entry.fileName())) {
            // Copying a FIFO or a device would wait for ever or never end.
            if (!entry.isFile())
                throw VeltraneError(AvdFiles::tr("Could not copy %1 to %2: it is not a regular file.")
                                        .arg(shown(entry.filePath()), shown(target)));
            QFile source(entry.filePath());
            if (!source.copy(target))
                throw VeltraneError(AvdFiles::tr("Could not copy %1 to %2: %3.")
                                        .arg(shown(entry.filePath()), shown(target), source.errorString()));
        }
    }
}

void report(const std::function<void(const QString&)>& progress, const QString& text) {
    if (progress) progress(text);
}

}  // namespace

void AvdFiles::check_creatable(const QString& image, const QString& profile) const {
    if (!tools_.avdmanager) throw VeltraneError(tr("Android SDK Command-line Tools (avdmanager) are missing."));
    if (!inventory_.play_images().contains(image)) throw VeltraneError(tr("Choose an installed Google Play system image."));
    if (!inventory_.profiles().contains(profile)) throw VeltraneError(tr("Choose a device profile installed in the SDK."));
}

void AvdFiles::create_one(const QString& name, const QString& image, const QString& profile,
                          const std::function<void(const QString&)>& progress) const {
    report(progress, tr("Creating %1…").arg(name));
    const ToolOutput output = tools_.run_unchecked(tool_calls::create_avd(name, image, profile));
    // avdmanager has been seen to print "Error: …" and still exit 0:
    // only an AVD that exists afterwards counts as created.
    const QString home = command_env().value(QStringLiteral("ANDROID_AVD_HOME"));
    if (output.exit_code != 0 || !QFileInfo(paths::join(home, name + QStringLiteral(".ini"))).isFile()) throw output.failure();
    report(progress, tr("Created %1").arg(name));
}

void AvdFiles::create(const QStringList& names, const QString& image, const QString& profile,
                      const std::function<void(const QString&)>& progress) const {
    check_creatable(image, profile);
    const QStringList existing = inventory_.avds();
    for (const QString& name : names) {
        validate_name(name);
        if (existing.contains(name)) throw VeltraneError(tr("AVD already exists: %1").arg(name));
    }
    if (QSet<QString>(names.begin(), names.end()).size() != names.size())
        throw VeltraneError(tr("New AVD names must be unique."));
    for (const QString& name : names) create_one(name, image, profile, progress);
}

void AvdFiles::delete_avd(const QString& name) const {
    if (!inventory_.avds().contains(name)) throw VeltraneError(tr("AVD does not exist: %1").arg(name));
    if (survey_.is_running(name)) throw VeltraneError(tr("Stop %1 first.").arg(name));
    const QString ini = Inventory::avd_ini(name), folder = Inventory::avd_folder(name);
    // Some avdmanager versions follow links while they remove the folder.
    if (const auto reason = remove_links_in(folder))
        throw VeltraneError(tr("Could not delete %1: a link in its folder could not be removed: %2.").arg(name, *reason));
    const ToolOutput output = tools_.run_unchecked(tool_calls::delete_avd(name));
    // Only files that are gone afterwards count, whatever avdmanager said.
    if (output.exit_code != 0 || QFileInfo::exists(ini) || QFileInfo::exists(folder)) throw output.failure();
    // A crash it had is no one's concern any more, and its name may be reused.
    launcher_.dismiss_crash(name);
}

void AvdFiles::duplicate(const QString& source, const QString& new_name) const {
    validate_name(new_name);
    const QStringList existing = inventory_.avds();
    if (!existing.contains(source)) throw VeltraneError(tr("AVD does not exist: %1").arg(source));
    if (existing.contains(new_name) || QFileInfo::exists(Inventory::avd_ini(new_name)))
        throw VeltraneError(tr("AVD already exists: %1").arg(new_name));
    if (survey_.is_running(source)) throw VeltraneError(tr("Stop %1 first.").arg(source));
    const QString from = Inventory::avd_folder(source);
    const QString to = paths::join(QFileInfo(Inventory::avd_ini(new_name)).absolutePath(), new_name + QStringLiteral(".avd"));
    if (QFileInfo::exists(to)) throw VeltraneError(tr("The folder %1 is in the way.").arg(shown(to)));
    try {
        copy_folder(from, to);
        const QString config = paths::join(to, QStringLiteral("config.ini"));
        if (QFileInfo::exists(config))
            write_file(config,
                       with_renamed_values(read_file(config), {QStringLiteral("AvdId"), QStringLiteral("avd.ini.displayname")},
                                           source, new_name));
        // NAME.ini last: until it exists, the copy is no AVD.
        const QByteArray ini =
            with_values(read_file(Inventory::avd_ini(source)),
                        {{QStringLiteral("path"), to},
                         {QStringLiteral("path.rel"), QStringLiteral("avd/") + new_name + QStringLiteral(".avd")}});
        write_file(Inventory::avd_ini(new_name), ini);
    } catch (const VeltraneError&) {
        remove_folder(to);
        throw;
    }
}

void AvdFiles::configure(const QString& name, std::optional<int> cores, std::optional<int> ram_mb) const {
    if (!inventory_.avds().contains(name)) throw VeltraneError(tr("AVD does not exist: %1").arg(name));
    const int host_cores = std::max(QThread::idealThreadCount(), 1);
    if (cores && (*cores < 1 || *cores > host_cores))
        throw VeltraneError(tr("CPU cores must be a whole number from 1 to %1.").arg(host_cores));
    if (ram_mb && (*ram_mb < 1024 || *ram_mb > 16384)) throw VeltraneError(tr("RAM must be from 1024 to 16384 MB."));
    QList<std::pair<QString, QString>> values;
    if (cores) values.append({QStringLiteral("hw.cpu.ncore"), QString::number(*cores)});
    if (ram_mb) values.append({QStringLiteral("hw.ramSize"), QString::number(*ram_mb)});
    if (values.isEmpty()) return;
    const QString config = paths::join(Inventory::avd_folder(name), QStringLiteral("config.ini"));
    write_file(config, with_values(read_file(config), values));
}

}  // namespace veltrane
