// Values that should tell devices apart, such as addresses, found held by
// more than one.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

namespace veltrane {

// Values held by more than one device, each with the names of those devices,
// from (name, value) pairs; empty values are no identity and are skipped.
QMap<QString, QStringList> shared_values(const QList<std::pair<QString, QString>>& named_values);

}  // namespace veltrane
