#include "inventory.h"

#include "bounded_file.h"
#include "parsers.h"
#include "paths.h"
#include "sdk_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

namespace veltrane {

namespace {

QString read_text(const QString& path) {
    // An AVD's .ini files are a few hundred bytes.
    return QString::fromUtf8(BoundedFile(path).read_all().value_or(QByteArray()));  // undecodable bytes become U+FFFD
}

bool is_folder(const QString& path) { return QFileInfo(path).isDir(); }

// A file's size and time as one text, empty when it is no file: what a
// reading of it kept for later depends on. Asked of the file system as it
// is, without the local time QFileInfo converts each time to.
QString stamp_of(const QString& path) {
    std::error_code error;
#ifdef Q_OS_WIN
    const std::filesystem::path file(reinterpret_cast<const wchar_t*>(path.utf16()));
#else
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
#endif
    // Fails for a folder and for what is not there.
    const auto size = std::filesystem::file_size(file, error);
    if (error) return {};
    const auto time = std::filesystem::last_write_time(file, error);
    if (error) return {};
    return QStringLiteral("%1 %2").arg(size).arg(qint64(time.time_since_epoch().count()));
}

}  // namespace

QStringList Inventory::play_images() const {
    const QString images = paths::join(tools_.root, QStringLiteral("system-images"));
    QStringList ids;
    if (!is_folder(images)) return ids;
    for (const QString& api : QDir(images).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString play = paths::join(images, api + QStringLiteral("/google_apis_playstore"));
        if (!is_folder(play)) continue;
        for (const QString& abi : QDir(play).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
            if (QFileInfo(paths::join(play, abi + QStringLiteral("/system.img"))).isFile())
                ids << QStringLiteral("system-images;%1;google_apis_playstore;%2").arg(api, abi);
    }
    std::sort(ids.begin(), ids.end(), std::greater<>());
    return ids;
}

QStringList Inventory::profiles() const {
    QStringList ids;
    for (const DeviceProfile& profile : profile_details()) ids << profile.id;
    return ids;
}

QList<DeviceProfile> Inventory::profile_details() const {
    if (!tools_.avdmanager) return {};
    return device_profile_details(tools_.run(tool_calls::list_device_profiles()));
}

// What "emulator -list-avds" reads: the NAME.ini files of the AVD home,
// with their sizes and times, and the emulator itself.
QString Inventory::avd_list_inputs() const {
    QStringList inputs{tools_.emulator, stamp_of(tools_.emulator), avd_home()};
    const QDir home(inputs.last());
    for (const QString& ini : home.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name))
        inputs << ini << stamp_of(home.filePath(ini));
    return inputs.join(QLatin1Char('\n'));
}

QStringList Inventory::avds() const {
    tools_.check();
    const QString inputs = avd_list_inputs();
    if (auto known = lists_.find(tools_.root, inputs)) return *known;
    QStringList names = listed_avd_names(tools_.run(tool_calls::list_avds()));
    names.sort(Qt::CaseSensitive);
    lists_.keep(tools_.root, inputs, names);
    return names;
}

QString Inventory::avd_ini(const QString& name) { return paths::join(avd_home(), name + QStringLiteral(".ini")); }

QString Inventory::avd_folder(const QString& name) {
    const QString ini = avd_ini(name);
    const QString standard = paths::join(QFileInfo(ini).absolutePath(), name + QStringLiteral(".avd"));
    if (!QFileInfo(ini).isFile()) return standard;
    return ini_avd_path(read_text(ini)).value_or(standard);
}

std::optional<AvdConfig> Inventory::config_of(const QString& name) const {
    const QString ini = avd_ini(name);
    const QString ini_stamp = stamp_of(ini);
    if (const auto known = configs_.find(ini, ini_stamp); known && stamp_of(known->path) == known->stamp) return known->config;
    const QString config_path = paths::join(avd_folder(name), QStringLiteral("config.ini"));
    // Taken before the reading: a change while it reads is read next time.
    const QString config_stamp = stamp_of(config_path);
    if (config_stamp.isEmpty()) return std::nullopt;
    const AvdConfig config = avd_config(read_text(config_path));
    configs_.keep(ini, ini_stamp, {config_path, config_stamp, config});
    return config;
}

std::optional<AvdInfo> Inventory::avd_info(const QString& name) const {
    const std::optional<AvdConfig> found = config_of(name);
    if (!found) return std::nullopt;
    const AvdConfig& config = *found;

    const QString image_folder =
        QDir::isAbsolutePath(config.image_folder) ? config.image_folder : paths::join(tools_.root, config.image_folder);
    AvdInfo info;
    info.name = name;
    info.image = config.image;
    info.image_present =
        !config.image_folder.isEmpty() && QFileInfo(paths::join(image_folder, QStringLiteral("system.img"))).isFile();
    info.play_enabled = config.play_enabled;
    info.cores = config.cores;
    info.ram_mb = config.ram_mb;
    return info;
}

}  // namespace veltrane
