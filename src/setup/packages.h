// One SDK package installed by sdkmanager, its progress streamed.
#pragma once

#include "download.h"

#include <QMap>
#include <QRegularExpression>

namespace veltrane {

extern const QMap<QString, QString> PACKAGE_LABELS;
extern const QRegularExpression PERCENT;

// Installs the package, answering sdkmanager's questions with "y" and
// reporting each new percentage it draws; kills it after the watchdog limit,
// by default the installer call's own (an hour).
void _run_package(const QString& sdkmanager, const QString& sdk, const QString& package, const SetupCallback& progress,
                  std::optional<std::chrono::seconds> watchdog = std::nullopt);

}  // namespace veltrane
