#include "new_devices.h"

#include "validators.h"

#include <QRegularExpression>

namespace veltrane {

QString default_image(const QStringList& images) { return images.value(0); }

QString default_profile(const QStringList& profiles) {
    for (const QString& profile : profiles)
        if (profile.startsWith(QLatin1String("pixel_"))) return profile;
    return profiles.value(0);
}

QString next_free_name(const QString& prefix, const std::function<bool(const QString&)>& taken, qint64 from) {
    qint64 number = from;
    while (taken(numbered_name(prefix, number))) ++number;
    return numbered_name(prefix, number);
}

QStringList continued_names(const QString& prefix, qint64 count, const QStringList& existing) {
    numbered_names(prefix, count);  // the same rules as any batch
    const QRegularExpression numbered(QStringLiteral("^%1_([0-9]+)$").arg(QRegularExpression::escape(prefix)));
    qint64 highest = 0;
    for (const QString& name : existing) {
        const auto match = numbered.match(name);
        if (match.hasMatch()) highest = std::max(highest, match.captured(1).toLongLong());
    }
    QStringList names;
    for (qint64 number = highest + 1; number <= highest + count; ++number) names << validate_name(numbered_name(prefix, number));
    return names;
}

}  // namespace veltrane
