#include "opening_summary.h"

namespace veltrane {

std::optional<QString> OpeningSummary::nothing_to_open() const {
    if (!opened_.started.isEmpty() || opened_.stopped) return std::nullopt;
    return tr("Already have %1 Google Play emulator(s) open.").arg(opened_.total);
}

QString OpeningSummary::opened(const QString& detail) const {
    if (detail.isEmpty())
        return tr("Opened %1 device(s). %2 Google Play emulator(s) are starting or running.")
            .arg(opened_.started.size())
            .arg(opened_.total);
    return tr("Opened %1 device(s): %2. %3 Google Play emulator(s) are starting or running.")
        .arg(opened_.started.size())
        .arg(detail)
        .arg(opened_.total);
}

QStringList OpeningSummary::skipped() const {
    QStringList lines;
    for (const auto& skip : opened_.skipped) lines << tr("Skipped: %1").arg(skip.message);
    return lines;
}

QStringList OpeningSummary::failures() const {
    QStringList lines;
    for (const auto& failure : opened_.failures) lines << failure.name + QStringLiteral(": ") + failure.message;
    return lines;
}

}  // namespace veltrane
