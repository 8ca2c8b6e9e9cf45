#include "folders.h"

#include "removal.h"
#include "veltrane_error.h"

#include <QCoreApplication>
#include <QDir>

#include <system_error>

namespace veltrane {

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The system's text without the full stop some systems end it with.
QString reason(const std::error_code& error) {
    QString text = QString::fromLocal8Bit(error.message()).trimmed();
    while (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

}  // namespace

std::filesystem::path filesystem_path(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), std::size_t(utf8.size())));
}

void make_folder(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(filesystem_path(path), error);
    if (error)
        throw VeltraneError(
            QCoreApplication::translate("SetupFolders", "Could not create the folder %1: %2.").arg(shown(path), reason(error)));
}

void replace_folder(const QString& from, const QString& to) {
    if (const auto failure = remove_folder(to))
        throw VeltraneError(QCoreApplication::translate("SetupFolders", "Could not remove %1: %2.").arg(shown(to), *failure));
    std::error_code error;
    std::filesystem::rename(filesystem_path(from), filesystem_path(to), error);
    if (error)
        throw VeltraneError(QCoreApplication::translate("SetupFolders", "Could not move %1 to %2: %3.")
                                .arg(shown(from), shown(to), reason(error)));
}

}  // namespace veltrane
