// Files this program reads, read only when they are regular files and
// never without a bound: a FIFO, a device or a link to /dev/zero in the
// place of a settings file, a launch record or a log hangs nothing and
// fills no memory.
#pragma once

#include "regular_file.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <optional>

namespace veltrane {

// Settings and launch records are a few KiB; a larger file is not one of ours.
constexpr qint64 kLargestDocument = qint64(4) << 20;

class BoundedFile {
    Q_DECLARE_TR_FUNCTIONS(BoundedFile)

public:
    explicit BoundedFile(const QString& path);

    bool is_open() const { return file_.problem() == platform::RegularFile::Problem::None; }
    bool missing() const { return file_.problem() == platform::RegularFile::Problem::Missing; }
    // Why it cannot be read, as the end of a sentence: "it is not a regular file".
    QString reason() const;

    qint64 size() const { return qint64(file_.size()); }
    // At most `count` bytes from `offset`.
    QByteArray read(qint64 offset, qint64 count);
    // The whole file, or nothing (with reason()) when it is larger than `limit`.
    std::optional<QByteArray> read_all(qint64 limit = kLargestDocument);

    // Where the last `lines` lines begin, looking back at most `longest`
    // bytes: a line longer than that is shown by its end. Read in chunks
    // from the end, however many lines are asked for.
    qint64 start_of_last_lines(qint64 lines, qint64 longest);

private:
    QString path_;
    platform::RegularFile file_;
    bool too_large_ = false;
    qint64 limit_ = 0;
};

}  // namespace veltrane
