#include "bounded_file.h"

#include <QDir>
#include <QLocale>

#include <algorithm>

namespace veltrane {

namespace {

constexpr qint64 kChunk = 64 * 1024;

}  // namespace

BoundedFile::BoundedFile(const QString& path) : path_(path), file_(QDir::toNativeSeparators(path).toStdString()) {}

QString BoundedFile::reason() const {
    if (too_large_) return tr("it is larger than %1").arg(QLocale::c().formattedDataSize(limit_, 0, QLocale::DataSizeIecFormat));
    switch (file_.problem()) {
        case platform::RegularFile::Problem::Missing:
            return tr("it does not exist");
        case platform::RegularFile::Problem::NotAFile:
            return tr("it is not a regular file");
        case platform::RegularFile::Problem::Failed:
        case platform::RegularFile::Problem::None:
            break;
    }
    return QString::fromStdString(file_.error());
}

QByteArray BoundedFile::read(qint64 offset, qint64 count) {
    if (!is_open() || offset < 0 || count <= 0) return {};
    // Sized by what the file holds, not by the limit asked for: a small file
    // read against a limit of megabytes must not cost megabytes. A file that
    // grew since its size was taken is read on in growing steps.
    QByteArray bytes;
    qint64 step = std::clamp(size() - offset + 1, qint64(1), count);
    while (bytes.size() < count) {
        step = std::min(step, count - bytes.size());
        const std::string part = file_.read_at(std::uint64_t(offset + bytes.size()), std::size_t(step));
        bytes.append(part.data(), qsizetype(part.size()));
        if (qint64(part.size()) < step) break;
        step = std::max(step * 2, kChunk);
    }
    return bytes;
}

std::optional<QByteArray> BoundedFile::read_all(qint64 limit) {
    if (!is_open()) return std::nullopt;
    // One byte past the limit tells a file that grew since its size was taken.
    const QByteArray bytes = read(0, limit + 1);
    if (bytes.size() > limit) {
        too_large_ = true;
        limit_ = limit;
        return std::nullopt;
    }
    if (!file_.error().empty()) return std::nullopt;
    return bytes;
}

qint64 BoundedFile::start_of_last_lines(qint64 lines, qint64 longest) {
    const qint64 end = size();
    const qint64 floor = std::max<qint64>(0, end - longest);
    qint64 position = end, found = 0, earliest = -1;
    // The line feed that ends the last line starts no line.
    if (end > 0 && read(end - 1, 1) == "\n") position = end - 1;
    while (position > floor) {
        const qint64 from = std::max(floor, position - kChunk);
        const QByteArray chunk = read(from, position - from);
        if (chunk.size() != position - from) return position;
        for (qsizetype at = chunk.size() - 1; at >= 0; --at) {
            if (chunk[at] != '\n') continue;
            if (++found == lines) return from + at + 1;
            earliest = from + at;
        }
        position = from;
    }
    // Past the bound: from its first whole line, else a long line's end.
    if (floor == 0) return 0;
    return earliest >= 0 ? earliest + 1 : floor;
}

}  // namespace veltrane
