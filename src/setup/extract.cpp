#include "extract.h"

#include "folders.h"
#include "veltrane_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace veltrane {

namespace {

constexpr quint32 kFileType = 0xF000;
constexpr quint32 kSymbolicLink = 0xA000;

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

[[noreturn]] void unsafe_path() {
    throw VeltraneError(QCoreApplication::translate("Extract", "Downloaded archive contains an unsafe path."));
}

VeltraneError damaged(const char* reason) {
    return VeltraneError(
        QCoreApplication::translate("Extract", "The downloaded archive is damaged: %1.").arg(QString::fromUtf8(reason)));
}

// The system's reason ("No space left on device"), read right after the
// failed call of an unbuffered file.
VeltraneError not_written(const QFile& file, int error) {
    const QString reason = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file.errorString();
    return VeltraneError(
        QCoreApplication::translate("Extract", "Could not write %1: %2.").arg(QDir::toNativeSeparators(file.fileName()), reason));
}

VeltraneError too_large(const UnpackLimits& limits) {
    return VeltraneError(QCoreApplication::translate("Extract",
                                                     "The downloaded archive unpacks to more than %1 MB, more than it may "
                                                     "hold, so it was not unpacked further.")
                             .arg(limits.bytes >> 20));
}

// Names that are absolute, carry a drive or UNC prefix, or climb with "..",
// whichever separator they use.
bool unsafe_name(const QString& name) {
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) || drive.match(name).hasMatch()) return true;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return name.split(separators).contains(QStringLiteral(".."));
}

// The deepest existing folder on the way to the path, with links resolved.
QString resolved_existing_parent(QString path) {
    while (!QFileInfo::exists(path)) path = QFileInfo(path).absolutePath();
    return QFileInfo(path).canonicalFilePath();
}

bool inside(const QString& path, const QString& base) { return path == base || path.startsWith(base + QLatin1Char('/')); }

// libzip takes a file name in the ANSI code page on Windows, which cannot
// hold every user's folder name: there it gets the UTF-16 name instead.
zip_t* open_archive(const QString& path, int& error) {
#ifdef Q_OS_WIN
    zip_error_t reason;
    zip_error_init(&reason);
    zip_source_t* source = zip_source_win32w_create(reinterpret_cast<const wchar_t*>(path.utf16()), 0, 0, &reason);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &reason) : nullptr;
    if (!archive) {
        if (source) zip_source_free(source);
        error = zip_error_code_zip(&reason);
    }
    zip_error_fini(&reason);
    return archive;
#else
    return zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
#endif
}

// Adds what it writes to `unpacked`, which may not pass the limit.
void copy_entry(zip_t* archive, zip_uint64_t index, const QString& target, quint32 mode, const UnpackLimits& limits,
                qint64& unpacked) {
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry) throw damaged(zip_strerror(archive));
    QFile file(target);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) throw not_written(file, errno);
    char buffer[65536];
    for (;;) {
        const zip_int64_t read = zip_fread(entry.get(), buffer, sizeof buffer);
        if (read < 0) throw damaged(zip_file_strerror(entry.get()));
        if (read == 0) break;
        unpacked += read;
        if (unpacked > limits.bytes) throw too_large(limits);
        errno = 0;
        if (file.write(buffer, read) != read) throw not_written(file, errno);
    }
    // Runtimes and tool scripts must stay runnable where permissions exist.
    if (mode & 0100) file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

}  // namespace

void extract_zip(const QString& archive_path, const QString& destination, const UnpackLimits& limits) {
    make_folder(destination);
    const QString base = QFileInfo(destination).canonicalFilePath();
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(open_archive(archive_path, error));
    if (!archive) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, error);
        const QString text = QString::fromUtf8(zip_error_strerror(&reason));
        zip_error_fini(&reason);
        throw VeltraneError(QCoreApplication::translate("Extract", "The downloaded archive could not be opened: %1.").arg(text));
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count > limits.entries)
        throw VeltraneError(QCoreApplication::translate("Extract",
                                                        "The downloaded archive has %1 entries, more than the %2 it may "
                                                        "have, so it was not unpacked.")
                                .arg(count)
                                .arg(limits.entries));
    QSet<QString> written;
    qint64 unpacked = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        const QString name = QString::fromUtf8(zip_get_name(archive.get(), zip_uint64_t(index), ZIP_FL_ENC_GUESS));
        if (unsafe_name(name)) unsafe_path();
        const QString target =
            QDir::cleanPath(base + QLatin1Char('/') + QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')));
        if (!inside(target, base) || !inside(resolved_existing_parent(target), base)) unsafe_path();
        // One entry may not overwrite another.
        if (written.contains(target))
            throw VeltraneError(QCoreApplication::translate("Extract", "The downloaded archive holds %1 twice.").arg(name));
        written.insert(target);

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive.get(), zip_uint64_t(index), 0, &system, &attributes);
        const quint32 mode = attributes >> 16;
        if ((mode & kFileType) == kSymbolicLink)
            throw VeltraneError(QCoreApplication::translate("Extract", "Downloaded archive contains a symbolic link."));

        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) {
            make_folder(target);
            continue;
        }
        make_folder(QFileInfo(target).absolutePath());
        copy_entry(archive.get(), zip_uint64_t(index), target, system == ZIP_OPSYS_UNIX ? mode : 0, limits, unpacked);
    }
}

}  // namespace veltrane
