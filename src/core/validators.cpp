#include "validators.h"

#include "veltrane_error.h"

#include <QCoreApplication>

namespace veltrane {

namespace {

// The texts of these rules, for Qt's translation tools.
struct Validators {
    Q_DECLARE_TR_FUNCTIONS(Validators)
};

}  // namespace

// \z, not $: $ also matches before a final line feed.
const QRegularExpression kAvdName(QStringLiteral("^[A-Za-z][A-Za-z0-9_.-]{0,39}\\z"));
const QRegularExpression kProxy(QStringLiteral("^(?:[A-Za-z0-9.-]+|\\[[0-9a-fA-F:]+\\]):([0-9]{1,5})\\z"));
const QRegularExpression kPackageName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(?:\\.[A-Za-z_][A-Za-z0-9_]*)+\\z"));

QString validate_name(const QString& name) {
    if (!kAvdName.match(name).hasMatch())
        throw VeltraneError(
            Validators::tr("AVD names must start with a letter and use only letters, digits, _, . or - (40 characters max)."));
    return name;
}

QString validate_snapshot_name(const QString& name) {
    if (!kAvdName.match(name).hasMatch())
        throw VeltraneError(Validators::tr(
            "Snapshot names must start with a letter and use only letters, digits, _, . or - (40 characters max)."));
    return name;
}

bool is_host_and_port(const QString& text) {
    const auto match = kProxy.match(text);
    const int port = match.hasMatch() ? match.captured(1).toInt() : 0;
    return port >= 1 && port <= 65535;
}

QString validate_proxy(const QString& proxy) {
    const QString text = proxy.trimmed();
    if (text.isEmpty() || is_host_and_port(text)) return text;
    throw VeltraneError(Validators::tr("Proxy must be host:port or [IPv6]:port, without credentials."));
}

QString numbered_name(const QString& prefix, qint64 number) {
    return prefix + QStringLiteral("_%1").arg(number, 2, 10, QLatin1Char('0'));
}

QStringList numbered_names(const QString& prefix, qint64 count) {
    validate_name(prefix);
    if (count < 1 || count > kLargestBatch)
        throw VeltraneError(Validators::tr("Create 1 to %1 AVDs at a time.").arg(kLargestBatch));
    QStringList names;
    for (qint64 number = 1; number <= count; ++number) names << validate_name(numbered_name(prefix, number));
    return names;
}

}  // namespace veltrane
