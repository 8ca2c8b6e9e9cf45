// One progress event of the first-run setup.
#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace veltrane {

struct SetupProgress {
    QString item;                 // what is being prepared, e.g. "Java runtime"
    QString detail;               // what is happening to it
    qint64 current = 0;           // bytes received so far (downloads only)
    qint64 total = 0;             // bytes expected; 0 when unknown
    std::optional<int> percent;   // a percentage reported directly
};

}  // namespace veltrane

Q_DECLARE_METATYPE(veltrane::SetupProgress)
