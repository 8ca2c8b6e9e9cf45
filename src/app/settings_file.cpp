#include "settings_file.h"

#include "veltrane_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace veltrane {

QString settings_file_path() {
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) base = QDir::homePath();
    return QDir(base).filePath(QStringLiteral("Veltrane/settings.json"));
}

Settings read_settings_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Settings::object();
    const QByteArray bytes = file.readAll();
    // The parser refuses malformed UTF-8 inside strings; outside them any
    // byte that is not JSON syntax is a parse error anyway.
    Settings settings = Settings::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!settings.is_object()) return Settings::object();
    return settings;
}

void write_settings_file(const QString& path, const Settings& settings) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw VeltraneError(QStringLiteral("Could not create the settings folder %1.").arg(QDir::toNativeSeparators(folder)));
    // Written beside the old file and renamed over it, so that a crash or a
    // full disk never leaves a half-written file.
    QSaveFile file(path);
    const std::string text = settings.dump(2, ' ', true);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit())
        throw VeltraneError(QStringLiteral("Could not save the settings to %1: %2.")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
}

QString saved_sdk(const Settings& settings) {
    auto found = settings.find("sdk");
    if (found == settings.end() || !found->is_string()) return {};
    return QString::fromStdString(found->get<std::string>());
}

std::optional<qint64> saved_open_count(const Settings& settings) {
    auto found = settings.find("open_count");
    if (found == settings.end() || !found->is_number_integer()) return std::nullopt;
    if (found->is_number_unsigned()) {
        auto value = found->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
        return value > 0 ? std::optional<qint64>(qint64(value)) : std::nullopt;
    }
    auto value = found->get<std::int64_t>();
    return value > 0 ? std::optional<qint64>(value) : std::nullopt;
}

QString saved_proxy(const Settings& settings, const QString& avd_name) {
    auto proxies = settings.find("proxies");
    if (proxies == settings.end() || !proxies->is_object()) return {};
    auto proxy = proxies->find(avd_name.toStdString());
    if (proxy == proxies->end() || !proxy->is_string()) return {};
    return QString::fromStdString(proxy->get<std::string>());
}

QMap<QString, QString> saved_proxies(const Settings& settings) {
    QMap<QString, QString> proxies;
    const auto found = settings.find("proxies");
    if (found == settings.end() || !found->is_object()) return proxies;
    for (const auto& [name, proxy] : found->items())
        if (proxy.is_string()) proxies.insert(QString::fromStdString(name), QString::fromStdString(proxy.get<std::string>()));
    return proxies;
}

}  // namespace veltrane
