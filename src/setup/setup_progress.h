// One progress event of the first-run setup.
#pragma once

#include <QMetaType>
#include <QString>

#include <algorithm>
#include <optional>

namespace veltrane {

struct SetupProgress {
    QString item;                // what is being prepared, e.g. "Java runtime"
    QString detail;              // what is happening to it
    qint64 current = 0;          // bytes received so far (downloads only)
    qint64 total = 0;            // bytes expected; 0 when unknown
    std::optional<int> percent;  // a percentage reported directly

    // How far along, 0 to 100, when that is known.
    std::optional<int> percent_done() const {
        // Byte counts reach gigabytes: current * 100 needs 64 bits.
        if (total > 0) return int(std::min<qint64>(current * 100 / total, 100));
        return percent;
    }
};

}  // namespace veltrane

Q_DECLARE_METATYPE(veltrane::SetupProgress)
