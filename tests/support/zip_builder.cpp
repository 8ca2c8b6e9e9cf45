#include "zip_builder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

namespace test_support {

void write_zip(const QString& path, const QList<ZipEntry>& entries) {
    // libzip takes an 8-bit name, the ANSI code page on Windows: the archive
    // is made under a plain name, then moved where it belongs.
    QTemporaryDir plain_folder;
    const QString plain = plain_folder.filePath(QStringLiteral("archive.zip"));
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(plain).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) qFatal("cannot create %s", qPrintable(path));
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index;
        if (name.endsWith('/')) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip frees the copy when the archive is written.
            void* copy = malloc(std::size_t(entry.data.size()) + 1);
            memcpy(copy, entry.data.constData(), std::size_t(entry.data.size()));
            zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(entry.data.size()), 1);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        if (index < 0) qFatal("cannot add %s: %s", name.constData(), zip_strerror(archive));
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, entry.mode << 16);
    }
    if (zip_close(archive) != 0) qFatal("cannot write %s", qPrintable(path));
    QFile::remove(path);
    if (!QFile::rename(plain, path)) qFatal("cannot move the archive to %s", qPrintable(path));
}

}  // namespace test_support
