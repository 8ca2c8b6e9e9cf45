#include "tool_output.h"

#include <QCoreApplication>
#include <QStringList>

namespace veltrane {

namespace {

constexpr qsizetype kMessageTail = 1200;

}  // namespace

QString without_daemon_notices(const QString& errors) {
    QStringList kept = errors.split(QLatin1Char('\n'));
    kept.removeIf([](const QString& line) { return line.startsWith(QLatin1String("* daemon ")); });
    return kept.join(QLatin1Char('\n'));
}

VeltraneError ToolOutput::failure() const {
    const QString tail = (errors.isEmpty() ? output : errors).trimmed().right(kMessageTail);
    if (tail.isEmpty()) return VeltraneError(QCoreApplication::translate("ToolRunner", "Command failed: %1").arg(file_name));
    if (!serial.isEmpty() && tail.endsWith(QLatin1String("device offline")))
        return VeltraneError(
            QCoreApplication::translate("ToolRunner", "%1 is still starting. Try again once Android has connected to adb.")
                .arg(serial));
    return VeltraneError(tail);
}

}  // namespace veltrane
