/*
 * Deletes folders and links, and adds up file sizes. The two recursive walks ask whether an entry
 * is a link before they ask whether it is a folder, because Qt's isDir() is also true for a link
 * to a folder.
 */
#include "removal.h"

#include "files.h"

#include <QDir>
#include <QFileInfo>

namespace veltrane {

std::optional<QString> remove_folder(const QString& path) {
    const auto reason = platform::remove_tree(QDir::toNativeSeparators(path).toStdString());
    if (!reason) return std::nullopt;
    return QString::fromStdString(*reason);
}

std::optional<QString> remove_links_in(const QString& folder) {
    std::optional<QString> failure;
    // Without System, Qt leaves out dangling links; without Hidden, dot files.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        std::optional<QString> reason;
        if (is_link(entry.filePath())) reason = remove_folder(entry.filePath());
        else if (entry.isDir()) reason = remove_links_in(entry.filePath());
        // The walk goes on after a failure, so one link that stays does not keep the others; later
        // reasons are dropped.
        if (!failure) failure = reason;
    }
    return failure;
}

bool is_link(const QString& path) { return platform::is_link(QDir::toNativeSeparators(path).toStdString()); }

qint64 bytes_in(const QString& folder) {
    if (is_link(folder)) return 0;
    qint64 total = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (is_link(entry.filePath())) continue;
        if (entry.isDir()) total += bytes_in(entry.filePath());
        else if (entry.isFile()) total += entry.size();
    }
    return total;
}

}  // namespace veltrane
