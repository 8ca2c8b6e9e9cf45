/*
 * Builds a readable label from a system image's package path. The path is split at its semicolons;
 * the API level and the tag go through lookups, and the ABI is kept as written. Text that does not
 * have the expected shape comes back unchanged, so callers always get something to show.
 */
#include "image_names.h"

#include "device.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>

namespace veltrane {

namespace {

// Gives the free functions below a tr() whose translation context is "ImageNames".
struct ImageNames {
    Q_DECLARE_TR_FUNCTIONS(ImageNames)
};

// Levels are matched as text: "32" gives "Android 12L", while "20" is not in the table and gives
// "API 20".
QString android_version(const QString& api_level) {
    static const QHash<QString, QString> versions{
        {QStringLiteral("21"), QStringLiteral("5.0")}, {QStringLiteral("22"), QStringLiteral("5.1")},
        {QStringLiteral("23"), QStringLiteral("6.0")}, {QStringLiteral("24"), QStringLiteral("7.0")},
        {QStringLiteral("25"), QStringLiteral("7.1")}, {QStringLiteral("26"), QStringLiteral("8.0")},
        {QStringLiteral("27"), QStringLiteral("8.1")}, {QStringLiteral("28"), QStringLiteral("9")},
        {QStringLiteral("29"), QStringLiteral("10")},  {QStringLiteral("30"), QStringLiteral("11")},
        {QStringLiteral("31"), QStringLiteral("12")},  {QStringLiteral("32"), QStringLiteral("12L")},
        {QStringLiteral("33"), QStringLiteral("13")},  {QStringLiteral("34"), QStringLiteral("14")},
        {QStringLiteral("35"), QStringLiteral("15")},  {QStringLiteral("36"), QStringLiteral("16")},
    };
    if (const auto version = versions.constFind(api_level); version != versions.constEnd())
        return ImageNames::tr("Android %1").arg(*version);
    return ImageNames::tr("API %1").arg(api_level);
}

// Tags are compared whole, so the order of the two google_apis tests does not matter.
QString tag_name(const QString& tag) {
    if (tag == QLatin1String("google_apis_playstore")) return ImageNames::tr("Google Play");
    if (tag == QLatin1String("google_apis")) return ImageNames::tr("Google APIs");
    if (tag == QLatin1String("default")) return ImageNames::tr("AOSP");
    return tag;
}

}  // namespace

QString image_display_name(const QString& image) {
    const QStringList parts = image.split(QLatin1Char(';'));
    const QString api_level = api_level_of(image);
    // The count is tested first, which keeps the indexes in range:
    // "system-images;android-34;default" has three parts and is returned as it is.
    if (parts.size() != 4 || parts[0] != QLatin1String("system-images") || api_level.isEmpty()) return image;
    return QStringList{android_version(api_level), tag_name(parts[2]), parts[3]}.join(QStringLiteral(" · "));
}

}  // namespace veltrane
