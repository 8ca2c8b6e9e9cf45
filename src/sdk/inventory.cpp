// What an SDK offers and which AVDs exist: profiles, AVD names, AVD files.
#include "android_sdk.h"
#include "bounded_file.h"
#include "parsers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace veltrane {

namespace {

QString read_text(const QString& path) {
    // An AVD's .ini files are a few hundred bytes.
    return QString::fromUtf8(BoundedFile(path).read_all().value_or(QByteArray()));  // undecodable bytes become U+FFFD
}

}  // namespace

QStringList AndroidSdk::profiles() const {
    if (!avdmanager) return {};
    return device_profiles(run(tool_calls::list_device_profiles()));
}

// What "emulator -list-avds" reads: the NAME.ini files of the AVD home,
// with their sizes and times, and the emulator itself.
QString AndroidSdk::avd_list_inputs() const {
    const QFileInfo program(emulator);
    QStringList inputs{emulator, QString::number(program.lastModified().toMSecsSinceEpoch()), avd_home()};
    for (const QFileInfo& ini : QDir(inputs.last()).entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name))
        inputs << ini.fileName() << QString::number(ini.size()) << QString::number(ini.lastModified().toMSecsSinceEpoch());
    return inputs.join(QLatin1Char('\n'));
}

QStringList AndroidSdk::avds() const {
    check();
    const QString inputs = avd_list_inputs();
    if (auto known = caches_->avd_lists.find(root, inputs)) return *known;
    QStringList names = listed_avd_names(run(tool_calls::list_avds()));
    names.sort(Qt::CaseSensitive);
    caches_->avd_lists.keep(root, inputs, names);
    return names;
}

QString AndroidSdk::avd_ini(const QString& name) {
    return paths::join(avd_home(), name + QStringLiteral(".ini"));
}

QString AndroidSdk::avd_folder(const QString& name) {
    const QString ini = avd_ini(name);
    const QString standard = paths::join(QFileInfo(ini).absolutePath(), name + QStringLiteral(".avd"));
    if (!QFileInfo(ini).isFile()) return standard;
    return ini_avd_path(read_text(ini)).value_or(standard);
}

std::optional<AvdInfo> AndroidSdk::avd_info(const QString& name) const {
    const QString config_path = paths::join(avd_folder(name), QStringLiteral("config.ini"));
    if (!QFileInfo(config_path).isFile()) return std::nullopt;
    const AvdConfig config = avd_config(read_text(config_path));

    const QString image_folder =
        QDir::isAbsolutePath(config.image_folder) ? config.image_folder : paths::join(root, config.image_folder);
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
