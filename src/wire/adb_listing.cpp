#include "adb_listing.h"

#include "emulator_ports.h"

#include <QRegularExpression>
#include <QSet>

namespace veltrane {

bool emulator_serial(const QString& serial) {
    static const QRegularExpression pattern(QStringLiteral("^emulator-([0-9]{4})$"));
    const auto match = pattern.match(serial);
    if (!match.hasMatch()) return false;
    const int port = match.captured(1).toInt();
    return port >= kFirstConsolePort && port <= kConsolePortLimit && port % 2 == 0;
}

QList<ListedEmulator> listed_emulators(const QString& listing) {
    QList<ListedEmulator> listed;
    QSet<QString> seen;
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(whitespace, Qt::SkipEmptyParts);
        if (fields.size() < 2 || !emulator_serial(fields[0]) || seen.contains(fields[0])) continue;
        if (fields[1] == QLatin1String("device") || fields[1] == QLatin1String("offline")) {
            listed.append({fields[0], fields[1] == QLatin1String("device")});
            seen.insert(fields[0]);
        }
    }
    return listed;
}

}  // namespace veltrane
