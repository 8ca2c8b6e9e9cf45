// Zip archives made by the tests, hostile ones included.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace test_support {

struct ZipEntry {
    QString name;  // stored exactly as given, separators and all
    QByteArray data;
    quint32 mode = 0100644;  // Unix mode; 0120777 marks a symbolic link
};

// Writes the archive; entries whose name ends in "/" are folders.
void write_zip(const QString& path, const QList<ZipEntry>& entries);

}  // namespace test_support
