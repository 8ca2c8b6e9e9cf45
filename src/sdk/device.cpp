#include "device.h"

namespace veltrane {

QString state_text(DeviceState state) {
    switch (state) {
        case DeviceState::Running:
            return QCoreApplication::translate("DeviceState", "Running");
        case DeviceState::Booting:
            return QCoreApplication::translate("DeviceState", "Booting");
        case DeviceState::Starting:
            return QCoreApplication::translate("DeviceState", "Starting");
        case DeviceState::Stopping:
            return QCoreApplication::translate("DeviceState", "Stopping");
        case DeviceState::Stopped:
            return QCoreApplication::translate("DeviceState", "Stopped");
        case DeviceState::MissingImage:
            return QCoreApplication::translate("DeviceState", "Missing image");
        case DeviceState::Crashed:
            return QCoreApplication::translate("DeviceState", "Crashed");
        case DeviceState::NotAnswering:
            return QCoreApplication::translate("DeviceState", "Not answering");
    }
    return {};
}

QString crash_sentence(const Device& device) {
    QString text = QCoreApplication::translate("Device", "%1 exited unexpectedly.").arg(device.name);
    if (!device.crash_log.isEmpty())
        text += QLatin1Char(' ') + QCoreApplication::translate("Device", "Its log ends: %1")
                                       .arg(QString(device.crash_log).replace(QLatin1Char('\n'), QStringLiteral(" | ")));
    return text;
}

QString play_text(const Device& device) {
    if (!device.play) return {};
    return *device.play ? QCoreApplication::translate("Device", "yes") : QCoreApplication::translate("Device", "no");
}

QString cpu_text(const Device& device) {
    if (!device.cpu_percent) return {};
    return QCoreApplication::translate("Device", "%1 %").arg(QString::number(*device.cpu_percent, 'f', 0));
}

QString memory_text(double megabytes) {
    if (megabytes < 1024) return QCoreApplication::translate("Device", "%1 MB").arg(QString::number(megabytes, 'f', 0));
    return QCoreApplication::translate("Device", "%1 GB").arg(QString::number(megabytes / 1024, 'f', 1));
}

QString api_level_of(const QString& image) {
    const QString folder = image.section(QLatin1Char(';'), 1, 1);
    if (!folder.startsWith(QLatin1String("android-"))) return {};
    return folder.mid(8);
}

}  // namespace veltrane
